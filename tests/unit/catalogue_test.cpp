// The message catalogue and the relabelling of the dialog by language.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "app/catalogue.h"
#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"

namespace velox {
namespace {

// Pins the exact set of ids: the lone 900 plus three contiguous blocks of 14 ids from 1000, 45
// from 2000 and 12 from 3000. Any missing or extra row changes the set.
TEST(Catalogue, HoldsEveryBlockWithoutGaps)
{
    std::set<int> ids;
    for (const CatalogueRow& row : CatalogueRows()) ids.insert(row.id);
    std::set<int> expected{900};
    for (int id = 1000; id <= 1013; ++id) expected.insert(id);
    for (int id = 2000; id <= 2044; ++id) expected.insert(id);
    for (int id = 3000; id <= 3011; ++id) expected.insert(id);
    EXPECT_EQ(ids, expected);
}

TEST(Catalogue, EveryRowAnswersInEverySlot)
{
    for (const CatalogueRow& row : CatalogueRows()) {
        EXPECT_STREQ(LookupText(row.id, 0), row.german) << row.id;
        EXPECT_STREQ(LookupText(row.id, 1), row.english) << row.id;
        // Slots from 2 up have no text of their own and answer with "?" followed by the id, for
        // example "?2026" for row 2026.
        const std::string placeholder = "?" + std::to_string(row.id);
        for (int slot = 2; slot < kCatalogueSlots; ++slot)
            EXPECT_EQ(LookupText(row.id, slot), placeholder) << row.id << " slot " << slot;
    }
}

// One id with the German and English texts expected for it.
struct TextCase {
    int id;
    const char* german;
    const char* english;
};

TEST(Catalogue, RowsWorthSingling)
{
    const TextCase cases[] = {
        {900, "Abbrechen", "Cancel"},
        {1009, "Blockgröße", "Blocksize"},
        {1013, "frei", "frei"},
        {2017, "sende Uhrzeit+Datum", "transmitt Time+Date"},
        {2026, "Programmierung beendet", "programm finished"},
        {2028, "Programmspeicher aus Meßgerät auslesen", "Read Software from device"},
        {2037, "Simuliere Target", "Simul Target"},
        // The one sentence that has no English form but a German one in both.
        {2040, "Timeout. Keine RS232 Kommunikation!", "Timeout. Keine RS232 Kommunikation!"},
        {2044, "Mit Firmware im Messgeraet ist kein USB-Update möglich.\nBitte serielles Update durchfuehren!",
         "Firmware in Device is not ready for USB-Update.\nPlease run seriell Update!"},
        {3000, "Datei konnte nicht göffnet werden:", "File OPEN error"},
        {3001, "Dateigröße zu lang: ", "Size of File too large: "},
        {3004, "Flash wurde gelöscht.", "?3004"},
        {3011, "Erkanntes USB Gerät (%s) passt nicht zum gewählten Gerätetyp",
         "Connected USB Device (%s) in mismatch to selected Devicetyp"},
    };
    // Slot 0 is German and slot 1 English. These rows pin the literal wording, including umlauts
    // and an embedded newline. Row 3004 shows an English slot that holds the placeholder form.
    for (const TextCase& c : cases) {
        EXPECT_STREQ(LookupText(c.id, 0), c.german) << c.id;
        EXPECT_STREQ(LookupText(c.id, 1), c.english) << c.id;
    }
}

TEST(Catalogue, IdsWithoutRowGiveTheFixedText)
{
    // Ids just outside each block, zero, negatives and the int maximum all give the one fixed
    // text, both for languages inside the slots and outside them.
    for (int id : {-1, 0, 899, 901, 999, 1014, 1999, 2045, 2999, 3012, 3999, 4000, 4001, 65535, 0x7FFFFFFF})
        for (int language : {0, 1, 2, 4})
            EXPECT_STREQ(LookupText(id, language), "Kein Fehlertext definiert") << id;
}

TEST(Catalogue, LanguageOutsideTheSlotsFallsBackToGerman)
{
    // Languages below 0 or past the slots read slot 0 instead of the placeholder.
    for (int language : {-1, 5, 1000})
        EXPECT_STREQ(LookupText(2026, language), "Programmierung beendet") << language;
}

// Members are built in declaration order, so the clock exists before the host takes it and the
// host before the dialog takes it.
class LanguageTest : public ::testing::Test {
protected:
    VirtualClock clock;
    HeadlessHost host{clock};
    CUploadDlg dlg{host};

    // Reads the options combo back entry by entry, in list order.
    std::vector<std::string> Options()
    {
        std::vector<std::string> items;
        for (int i = 0; i < host.ComboGetCount(IDC_OPTIONS); ++i) items.push_back(host.ComboGetText(IDC_OPTIONS, i));
        return items;
    }
};

TEST_F(LanguageTest, RelabelsCancelAndTheLabelsOnly)
{
    dlg.ApplyLanguage(1);
    EXPECT_EQ(host.GetItemText(IDCANCEL_BUTTON), "Cancel");
    const char* english[] = {"Measuring instrument", "Device type", "Firmwareversion", "Serial Number",
                             "Devicename", "Parameter", "Interface", "Baudrate", "Options", "Blocksize",
                             "Select File", "Upload", "About"};
    // Ids 1027 to 1039 are the relabelled controls, matched to the english array by index: index 0
    // is 1027 and index 12 is 1039.
    for (int i = 0; i < 13; ++i) EXPECT_EQ(host.GetItemText(1027 + i), english[i]) << 1027 + i;
    // Labels outside the relabelled range keep their resource text.
    EXPECT_EQ(host.GetItemText(IDC_LABEL_STATUS), "Status:");
    EXPECT_EQ(host.GetItemText(IDC_LABEL_FILESIZE), "Filegröße:");
    EXPECT_EQ(host.GetItemText(IDC_DEUTSCH), "Deutsch");
    EXPECT_EQ(host.WindowTitle(), "VELOXload-Softwaretransfer");

    dlg.ApplyLanguage(0);
    EXPECT_EQ(host.GetItemText(IDCANCEL_BUTTON), "Abbrechen");
    // After a switch the text comes from the catalogue, so the colon of the resource text is not
    // restored.
    EXPECT_EQ(host.GetItemText(1028), "Gerätetyp");  // without the resource's colon
    EXPECT_EQ(host.GetItemText(1038), "Programmieren");
}

TEST_F(LanguageTest, OptionsListHoldsOneEntryWithoutDebugMode)
{
    for (int language : {0, 1, 0, 1}) {
        dlg.ApplyLanguage(language);
        // Without debug mode, the combo holds only the id 2017 text of the current language.
        // Repeated switches rebuild the list rather than append to it.
        EXPECT_EQ(Options(), std::vector<std::string>{LookupText(2017, language)});
    }
}

TEST_F(LanguageTest, DebugModeOffersSimulTargetAndSelectsEntryOne)
{
    // Debug mode adds the id 2037 entry to the options list.
    dlg.m_DebugMode = 1;
    dlg.ApplyLanguage(0);
    // The list is sorted: "sende ..." before "Simuliere ..." (case-blind).
    EXPECT_EQ(Options(), (std::vector<std::string>{"sende Uhrzeit+Datum", "Simuliere Target"}));
    // Index 1 is whatever sorts second: the Simuliere entry in German, but the transmitt entry in
    // English below.
    EXPECT_EQ(host.ComboGetCurSel(IDC_OPTIONS), 1);
    // Switching back and forth never piles entries up.
    dlg.ApplyLanguage(1);
    dlg.ApplyLanguage(1);
    EXPECT_EQ(Options(), (std::vector<std::string>{"Simul Target", "transmitt Time+Date"}));
    EXPECT_EQ(host.ComboGetCurSel(IDC_OPTIONS), 1);
}

TEST_F(LanguageTest, LanguageWithoutTextsChangesNothing)
{
    // Neither language has catalogue texts here, so labels keep their resource text and the
    // options combo stays empty. This holds even though LookupText itself falls back to German for
    // -1.
    dlg.ApplyLanguage(2);
    dlg.ApplyLanguage(-1);
    EXPECT_EQ(host.GetItemText(IDCANCEL_BUTTON), "Abbrechen");
    EXPECT_EQ(host.GetItemText(1028), "Gerätetyp:");
    EXPECT_EQ(host.ComboGetCount(IDC_OPTIONS), 0);
}

TEST_F(LanguageTest, RadioButtonsSwitchTheLanguage)
{
    // Click returns true once the control handles it. Each click both sets m_Language and relabels
    // the controls.
    dlg.UpdateData(false);  // the radio group shows German
    EXPECT_TRUE(host.Click(IDC_ENGLISH));
    EXPECT_EQ(dlg.m_Language, 1);
    EXPECT_EQ(host.GetItemText(1039), "About");
    // The dialog's LookupText takes only the id and uses the current m_Language.
    EXPECT_EQ(dlg.LookupText(2013), std::string("Canceled"));
    EXPECT_TRUE(host.Click(IDC_DEUTSCH));
    EXPECT_EQ(dlg.m_Language, 0);
    EXPECT_EQ(host.GetItemText(1039), "Info");
    EXPECT_TRUE(host.GetCheck(IDC_DEUTSCH));
    EXPECT_FALSE(host.GetCheck(IDC_ENGLISH));
}

}  // namespace
}  // namespace velox
