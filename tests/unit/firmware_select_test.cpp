// The file selection: helper files of the device type, the firmware image,
// its identification and the Upload button, for every device type.
#include <gtest/gtest.h>

#include "dialog/controls.h"
#include "firmware/helper_layout.h"
#include "firmware/image_builder.h"
#include "unit/firmware_fixture.h"

namespace velox::test {
namespace {

class FirmwareSelect : public FirmwareDialogTest {
protected:
    // The device list holds one entry: the type, with its image as default file.
    void ChooseType(const std::string& type, const std::string& defaultFile)
    {
        // The combo box is left with the type as its only entry at index 0, and the image becomes
        // default file entry 0.
        host.ComboReset(IDC_DEVICETYPE);
        host.ComboAddString(IDC_DEVICETYPE, type);
        host.ComboSetCurSel(IDC_DEVICETYPE, 0);
        dlg->m_DeviceTypeName = type;
        dlg->m_DeviceDefaultFile[0] = defaultFile;
        // Upload is disabled first so the test can show that a selection enables it.
        host.EnableItem(IDC_UPLOAD, false);
    }

    void WriteHelpers(const std::string& type)
    {
        // FindSampleType is dereferenced directly, so type must be a known sample type.
        for (const HelperFile& f : BuildHelperFiles(*FindSampleType(type), kDefaultHelperVersion))
            WriteFile(programDir / f.name, f.bytes);
    }

    std::string WriteImage(const std::string& type, uint32_t size = 8192)
    {
        ImageSpec request;
        request.type = type;
        request.size = size;
        request.version = "4.56";
        request.name = "Sample " + type;
        std::vector<uint8_t> bytes;
        // An empty string from BuildFirmwareImage means the image was built.
        EXPECT_EQ(BuildFirmwareImage(request, bytes), "");
        const std::filesystem::path path = imageDir / (type + ".BIN");
        WriteFile(path, bytes);
        return path.string();
    }

    bool UploadEnabled() { return host.IsItemEnabled(IDC_UPLOAD); }
};

// For each sample type, the helpers and an 8192-byte image with version 4.56 give no message box
// and enable Upload. The boot and preload sizes and versions, the boot name BOOT<type>.DAT, and
// the shown name are checked. DE7280 and DA7280VARA show the identifier, 9380 SUB/DIG show
// "family: identifier", and all others show the image name.
TEST_F(FirmwareSelect, EveryTypeLoadsItsFilesAndEnablesUpload)
{
    for (const SampleType& type : SampleTypes()) {
        const std::string t(type.type);
        SCOPED_TRACE(t);
        WriteHelpers(t);
        ChooseType(t, WriteImage(t));
        // Boxes accumulate across types, so only new boxes count; BoxText shows the first new box
        // on failure.
        const size_t boxes = host.MessageBoxes().size();

        // Argument 1 selects default file entry 0, the one ChooseType sets.
        dlg->SelectDeviceDefaultFile(1);

        EXPECT_EQ(host.MessageBoxes().size(), boxes) << BoxText(boxes);
        EXPECT_TRUE(UploadEnabled());
        EXPECT_EQ(dlg->m_DeviceCode, type.deviceCode);
        EXPECT_EQ(dlg->m_FirmwareSize, 8192u);
        EXPECT_EQ(dlg->m_FirmwareVersion, "4.56");
        EXPECT_EQ(dlg->m_SilentFileSelect, 0);
        if (type.bootSize) {
            EXPECT_EQ(dlg->m_BootSize, type.bootSize);
            EXPECT_EQ(dlg->m_BootFileName, "BOOT" + t + ".DAT");
            EXPECT_EQ(dlg->m_Version_Bootload, kDefaultHelperVersion);
        }
        if (type.preloadSize) {
            EXPECT_EQ(dlg->m_PreloadSize, type.preloadSize);
            EXPECT_EQ(dlg->m_Version_Preload, kDefaultHelperVersion);
        }
        if (type.deviceCode == DEV_OL8460) {
            EXPECT_EQ(dlg->m_Version_Preload, "---");
        }
        const bool showsIdentifier = type.deviceCode == DEV_DE7280 || type.deviceCode == DEV_DA7280VARA;
        const bool showsFamily = type.deviceCode == DEV_OL9380_SUB || type.deviceCode == DEV_OL9380_DIG;
        EXPECT_EQ(host.GetItemText(IDC_DEVICENAME),
                  showsIdentifier ? std::string(type.identifier)
                  : showsFamily   ? std::string(type.family) + ": " + std::string(type.identifier)
                                  : "Sample " + t);
    }
}

TEST_F(FirmwareSelect, TypesWithoutHelpersReadNone)
{
    // These types read no helper files, so both helper slots keep m_NoData and the image alone
    // enables Upload.
    for (const char* t : {"ZO615r", "RO613z", "RE418"}) {
        ChooseType(t, WriteImage(t));
        dlg->SelectDeviceDefaultFile(1);
        EXPECT_TRUE(UploadEnabled()) << t;
        EXPECT_EQ(dlg->m_pBootData, dlg->m_NoData) << t;
        EXPECT_EQ(dlg->m_pPreloadData, dlg->m_NoData) << t;
    }
}

TEST_F(FirmwareSelect, MismatchAsksAndTheAnswerDecidesUpload)
{
    WriteHelpers("DE7280");
    // A DA7280VARA image under the DE7280 type is a mismatch and raises an OK/Cancel box.
    ChooseType("DE7280", WriteImage("DA7280VARA"));
    for (int answer : {IDCANCEL, IDOK}) {
        host.SetMessageBoxPolicy([answer](const std::string&, const std::string&, unsigned) { return answer; });
        // Upload is preset to the opposite of the expected outcome, so the check below proves that
        // the answer changed it.
        host.EnableItem(IDC_UPLOAD, answer == IDCANCEL);
        dlg->SelectDeviceDefaultFile(1);
        ASSERT_FALSE(host.MessageBoxes().empty());
        const MessageBoxRecord& box = host.MessageBoxes().back();
        // The box text is text 3002 followed by the image file name only.
        EXPECT_EQ(box.text, std::string(dlg->LookupText(3002)) + "DA7280VARA.BIN");
        EXPECT_EQ(box.type & kMessageBoxButtonMask, unsigned(MB_OKCANCEL));
        EXPECT_EQ(UploadEnabled(), answer == IDOK);
    }
}

TEST_F(FirmwareSelect, NoDeviceSelectedAsksForOne)
{
    ChooseType("OL7270", WriteImage("OL7270"));
    // No entry selected: OnFileselect shows text 2018, selects entry 0 and loads nothing.
    host.ComboSetCurSel(IDC_DEVICETYPE, -1);
    dlg->OnFileselect();
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(BoxText(0), dlg->LookupText(2018));
    EXPECT_EQ(host.ComboGetCurSel(IDC_DEVICETYPE), 0);
    EXPECT_EQ(dlg->m_pFirmwareData, dlg->m_NoData);
    EXPECT_FALSE(UploadEnabled());
}

TEST_F(FirmwareSelect, MissingHelperStopsBeforeTheImage)
{
    ChooseType("OL7270", WriteImage("OL7270"));
    dlg->SelectDeviceDefaultFile(1);
    const std::string bootPath = (programDir / "BOOTOL7270.DAT").string();
    // A missing boot file stops the selection before the image is read, and the path control names
    // the boot file.
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), "Datei:" + bootPath + " nicht gefunden!");
    EXPECT_EQ(dlg->m_pFirmwareData, dlg->m_NoData);
    EXPECT_FALSE(UploadEnabled());

    // Boot file there, preload file missing.
    WriteHelpers("OL7270");
    std::filesystem::remove(programDir / "PRELOADOL7270.DAT");
    dlg->SelectDeviceDefaultFile(1);
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), "?? ??");
    EXPECT_NE(trace.find("Opensuccess=-2\n"), std::string::npos);
    EXPECT_EQ(dlg->m_pFirmwareData, dlg->m_NoData);
    EXPECT_FALSE(UploadEnabled());
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(FirmwareSelect, HelperShorterThanItsRoadReadsIsRefused)
{
    struct Case {
        const char* type;
        const char* file;
        size_t size;
    };
    // Each size is one byte short of what that type's road reads: offset plus length minus one, or
    // a header with no boot block, or empty.
    const Case cases[] = {
        {"OL7270", "PRELOADOL7270.DAT", kBootHeaderOffset + kBootHeaderLength - 1},  // preloader cut short
        {"OL7270", "BOOTOL7270.DAT", kBootBlockOffset + kLoggerBootBlockLength - 1},  // boot block cut short
        {"OL9380_SUB", "BOOTOL9380_SUB.DAT", 100},
        {"DA6140", "BOOTDA6140.DAT", kBootBlockOffset},  // header but no boot block
        {"OL9380_DIG", "BOOTOL9380_DIG.DAT", 0},
        {"DE7280", "PRELOADDE7280.DAT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Helpers are rewritten for each case, restoring files an earlier case shortened or
        // removed, before one file is cut short.
        WriteHelpers(c.type);
        WriteFile(programDir / c.file, Filled(c.size, 0x33));
        ChooseType(c.type, WriteImage(c.type));
        // Enabled first so the check shows that the refusal disables Upload.
        host.EnableItem(IDC_UPLOAD, true);
        const size_t boxes = host.MessageBoxes().size();
        dlg->SelectDeviceDefaultFile(1);
        ASSERT_EQ(host.MessageBoxes().size(), boxes + 1);
        EXPECT_NE(host.MessageBoxes().back().text.find("File too short for this device type: " +
                                                       (programDir / c.file).string()),
                  std::string::npos);
        EXPECT_FALSE(UploadEnabled());
        std::filesystem::remove(programDir / c.file);
    }
}

TEST_F(FirmwareSelect, ImageFaultsGiveAClearMessage)
{
    WriteHelpers("OP1730");

    // Missing default image.
    ChooseType("OP1730", (imageDir / "absent.BIN").string());
    // A missing default image shows "Datei:<name> nicht gefunden!", resets the device name to
    // "---" and leaves Upload off.
    dlg->SelectDeviceDefaultFile(1);
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), "Datei:absent.BIN nicht gefunden!");
    EXPECT_EQ(host.GetItemText(IDC_DEVICENAME), "---");
    EXPECT_FALSE(UploadEnabled());

    // Empty image: nothing to program.
    WriteFile(imageDir / "empty.BIN", {});
    ChooseType("OP1730", (imageDir / "empty.BIN").string());
    dlg->SelectDeviceDefaultFile(1);
    // Boxes accumulate in this test, so the three faults are read as boxes 0, 1 and 2.
    EXPECT_EQ(BoxText(0), "File is empty: " + (imageDir / "empty.BIN").string());
    EXPECT_FALSE(UploadEnabled());

    // Too large for the firmware slot.
    WriteFile(imageDir / "huge.BIN", Filled(kFirmwareCapacity, 0));
    ChooseType("OP1730", (imageDir / "huge.BIN").string());
    dlg->SelectDeviceDefaultFile(1);
    EXPECT_EQ(BoxText(1), std::string(dlg->LookupText(3001)) + (imageDir / "huge.BIN").string());
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), "Datei:huge.BIN nicht gefunden!");
    EXPECT_EQ(host.TextHistory(IDC_FILEPATH).end()[-2], "??? Fileauswahl");
    EXPECT_FALSE(UploadEnabled());

    // An image without identification for a type that checks nothing: still unidentified.
    WriteFile(imageDir / "plain.BIN", Filled(5000, 0x41));
    ChooseType("OP1730", (imageDir / "plain.BIN").string());
    // The image has no tags, so OP1730 raises the mismatch box; answering Cancel keeps Upload off.
    host.SetMessageBoxPolicy([](const std::string&, const std::string&, unsigned) { return IDCANCEL; });
    dlg->SelectDeviceDefaultFile(1);
    EXPECT_EQ(BoxText(2), std::string(dlg->LookupText(3002)) + "plain.BIN");
    EXPECT_FALSE(UploadEnabled());
}

TEST_F(FirmwareSelect, FileDialogChoosesTheImageWhenNotSilent)
{
    WriteHelpers("OL8460");
    const std::string image = WriteImage("OL8460");
    ChooseType("OL8460", "");
    // With an empty default file, the selection goes to the file dialog.
    dlg->ResolveDeviceType();

    host.SetFileDialogAnswer(std::nullopt);
    dlg->OnFileselect();
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), "??? Fileauswahl");
    EXPECT_FALSE(UploadEnabled());

    host.SetFileDialogAnswer(image);
    dlg->OnFileselect();
    // A chosen file is shown by its full path, its name and folder are stored separately, and
    // Upload is enabled.
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), image);
    EXPECT_EQ(dlg->m_FileName, "OL8460.BIN");
    EXPECT_EQ(dlg->m_FileDirectory, imageDir.string() + "/");
    EXPECT_TRUE(UploadEnabled());
    EXPECT_NE(trace.find("Gewähltes File: OL8460.BIN. Pfad: " + imageDir.string() + "/\r\n"), std::string::npos);
}

TEST_F(FirmwareSelect, DefaultFileSplitsIntoFolderAndName)
{
    struct Case {
        std::string configured;
        std::string directory;  // "" : the program folder
        std::string name;
    };
    // Backslashes become '/' and the folder keeps a trailing '/'. A bare name or one with a
    // leading backslash falls back to the program folder; absolute and drive paths are kept.
    const Case cases[] = {
        {"images\\OL7270.BIN", "images/", "OL7270.BIN"},
        {"OL7270.BIN", "", "OL7270.BIN"},
        {"\\OL7270.BIN", "", "OL7270.BIN"},
        {"/srv/fw/OL7270.BIN", "/srv/fw/", "OL7270.BIN"},
        {"D:\\fw\\OL7270.BIN", "D:/fw/", "OL7270.BIN"},
    };
    for (const Case& c : cases) {
        dlg->m_DeviceDefaultFile[3] = c.configured;
        dlg->SplitDefaultFile(3);
        EXPECT_EQ(dlg->m_FileDirectory, c.directory.empty() ? programDir.string() + "/" : c.directory)
            << c.configured;
        EXPECT_EQ(dlg->m_FileName, c.name) << c.configured;
        EXPECT_EQ(host.GetItemText(IDC_FILEPATH), dlg->m_FileDirectory + dlg->m_FileName) << c.configured;
    }
    // One character or less changes nothing.
    dlg->m_DeviceDefaultFile[3] = "x";
    dlg->SplitDefaultFile(3);
    EXPECT_EQ(dlg->m_FileName, "OL7270.BIN");
    // Out of range: nothing happens.
    dlg->SplitDefaultFile(-1);
    dlg->SplitDefaultFile(kDeviceEntries);
}

TEST_F(FirmwareSelect, ConfiguredBackslashFolderLoadsFromTheProgramFolder)
{
    WriteHelpers("OL7270");
    std::filesystem::create_directories(programDir / "fw");
    std::filesystem::copy_file(WriteImage("OL7270"), programDir / "fw" / "OL7270.BIN");
    // The relative backslash folder is resolved in the program folder, where the copied image
    // lies.
    ChooseType("OL7270", "fw\\OL7270.BIN");
    dlg->SelectDeviceDefaultFile(1);
    EXPECT_TRUE(UploadEnabled());
    EXPECT_EQ(dlg->m_FirmwareSize, 8192u);
    EXPECT_EQ(dlg->m_BaudIndex, 2);  // the OL7270 starts at 38400
}

TEST_F(FirmwareSelect, EntryZeroSelectsNothing)
{
    ChooseType("OL7270", WriteImage("OL7270"));
    // Arguments 0 and kDeviceEntries + 1 select nothing: no box, no load, and the configured entry
    // is unchanged.
    dlg->SelectDeviceDefaultFile(0);
    dlg->SelectDeviceDefaultFile(kDeviceEntries + 1);
    EXPECT_TRUE(host.MessageBoxes().empty());
    EXPECT_EQ(dlg->m_pFirmwareData, dlg->m_NoData);
    EXPECT_EQ(dlg->m_DeviceDefaultFile[0], (imageDir / "OL7270.BIN").string());
}

TEST_F(FirmwareSelect, DeviceListChangeRunsTheSilentSelection)
{
    WriteHelpers("DA6140");
    ChooseType("DA6140", WriteImage("DA6140"));
    host.ComboSetCurSel(IDC_DEVICETYPE, -1);
    // SelectComboEntry acts as a user change of the list, which runs the selection without a file
    // dialog and loads the default image.
    host.SelectComboEntry(IDC_DEVICETYPE, 0);
    EXPECT_TRUE(UploadEnabled());
    EXPECT_EQ(dlg->m_DeviceCode, uint32_t(DEV_DA6140));
    EXPECT_EQ(dlg->m_FileName, "DA6140.BIN");
}

}  // namespace
}  // namespace velox::test
