/*
 * Holds the message texts as one table of rows sorted by id and finds a row by arithmetic rather
 * than by search. A second table splits the ids into blocks of consecutive numbers, and a
 * static_assert checks at compile time that the blocks cover the rows exactly and in order.
 * Placeholder texts for the three reserved language slots are also built at compile time, one per
 * row. LookupText turns an id and a language into the German, English or placeholder text, and the
 * dialog's member calls it with the dialog's language.
 */
#include "app/catalogue.h"

#include <array>

#include "dialog/upload_dlg.h"

namespace velox {

namespace {

// Rows must stay in id order with no gaps inside a block; adding a row means raising that block's
// lastId and moving every later block's firstRow up by one, or the static_assert fails.
constexpr CatalogueRow kRows[] = {
    {900, "Abbrechen", "Cancel"},
    {1000, "Messgerät", "Measuring instrument"},
    {1001, "Gerätetyp", "Device type"},
    {1002, "Firmwareversion", "Firmwareversion"},
    {1003, "Werknummer", "Serial Number"},
    {1004, "Gerätename", "Devicename"},
    {1005, "Parameter", "Parameter"},
    {1006, "Schnittstelle", "Interface"},
    {1007, "Baudrate", "Baudrate"},
    {1008, "Optionen", "Options"},
    {1009, "Blockgröße", "Blocksize"},
    {1010, "Dateiauswahl", "Select File"},
    {1011, "Programmieren", "Upload"},
    {1012, "Info", "About"},
    {1013, "frei", "frei"},
    {2000, "Messgerät neu einschalten!", "Restart Target"},
    {2001, "Sende Startzeichen", "Transmit SOF"},
    {2002, "Messgerät reagiert nicht", "Target didnt respond"},
    {2003, "Ladefehler in PRELOAD.BIN", "Load Error in PRELOAD.BIN"},
    {2004, "Ladefehler in BOOTFILE.BIN", "Load Error in BOOTFILE.BIN"},
    {2005, "Programmspeicher wird gelöscht.", "Clear programm-memory"},
    {2006, "Sende Daten", "Transmit Data"},
    {2007, "Programmiere Messgerät", "programm device"},
    {2008, "Flash Type nicht erkannt", "unknown Flash device"},
    {2009, "Programmspeicher wurde nicht gelöscht", "Programm memory was not cleared"},
    {2010, "Warte bis Auto-Reset im Messgerät beendet ist", "Wait until Auto-Reset in Measuring instrument has finished"},
    {2011, "Wartezeit abgelaufen", "Timeout"},
    {2012, "Unbekanntes Kommando", "Unknown Command"},
    {2013, "Abbruch", "Canceled"},
    {2014, "Sende Reset-Kommando", "Transmit Reset-Command"},
    {2015, "Uhrzeit und Datum nicht programmiert", "Time and Date not programmed"},
    {2016, "Uhrzeit und Datum programmiert", "Time and Date programmed"},
    {2017, "sende Uhrzeit+Datum", "transmitt Time+Date"},
    {2018, "Kein Messgeraettyp ausgewaehlt", "No measuring device selected"},
    {2019, "Software auslesen", "Read Software"},
    {2020, "Programmiervorgang abgebrochen", "Upload canceld"},
    {2021, "Sende Preloader", "send preloader"},
    {2022, "Bootblock laden", "load Boot-block"},
    {2023, "Monitor laden", "load Monitor"},
    {2024, "Monitor starten", "start Monitor"},
    {2025, "Programm laden", "load programm"},
    {2026, "Programmierung beendet", "programm finished"},
    {2027, "Programmiere Uhrzeit und Datum", "programming Time and Date"},
    {2028, "Programmspeicher aus Meßgerät auslesen", "Read Software from device"},
    {2029, "Lesevorgang beendet", "Reading of Software finished"},
    {2030, "Datei wurde geschrieben", "File was written"},
    {2031, "Ladefehler des Anwenderprogrammes", "Load Error of user-program"},
    {2032, "Übertrage Programm Code", "Transfer Software Code"},
    {2033, "Ladefehler in ARMOL9380_DIG.DAT", "Load Error in ARMOL9380_DIG.DAT"},
    {2034, "ARM Flash löschen", "clear ARM Flash"},
    {2035, "Programmierfehler!", "Programmimng Error"},
    {2036, "Messgerät ausschalten!", "Switch off Target"},
    {2037, "Simuliere Target", "Simul Target"},
    {2038, "Abbruch durchgeführt!", "Cancel was executed!"},
    {2039, "Hardware und Firmware nicht kompatibel!", "Hardware and Firmware not conform!"},
    {2040, "Timeout. Keine RS232 Kommunikation!", "Timeout. Keine RS232 Kommunikation!"},
    {2041, "Messgerät nicht bereit!", "Device not ready"},
    {2042, "Fehlerhafte Daten empfangen!", "Bad Data received"},
    {2043, "Vergleiche Daten!", "Verify Data"},
    {2044, "Mit Firmware im Messgeraet ist kein USB-Update möglich.\nBitte serielles Update durchfuehren!", "Firmware in Device is not ready for USB-Update.\nPlease run seriell Update!"},
    {3000, "Datei konnte nicht göffnet werden:", "File OPEN error"},
    {3001, "Dateigröße zu lang: ", "Size of File too large: "},
    {3002, "Datei passt nicht zum ausgewählten Messgerät: ", "File and Device incompatible: "},
    {3003, "Fehler: ", "Error: "},
    {3004, "Flash wurde gelöscht.", "?3004"},
    {3005, "Unbekannte CPU-Kennung des Messgerätes, oder passt nicht zum gewählten Gerätetyp", "unknown CPU-Identifier from device, or incompatible with selected Devicetyp"},
    {3006, "Monitor Ladefehler", "Monitor load error"},
    {3007, "Timeoutfehler: Flash Löschen", "timeout error: clear flash"},
    {3008, "Schnittstelle konnte nicht geöffnet werden", "cannot open COMx"},
    {3009, "Warte max. 15 Sekunden auf Startsignal von Target", "wait max. 15 Seconds"},
    {3010, "Es darf nur 1 Palvermetrik Gerät am USB-Port angeschlossen sein!", "Only 1 Palvermetrik Device should be conncted to USB-Port!"},
    {3011, "Erkanntes USB Gerät (%s) passt nicht zum gewählten Gerätetyp", "Connected USB Device (%s) in mismatch to selected Devicetyp"},
};

constexpr size_t kRowCount = std::size(kRows);

// Ids within a block are consecutive: a row is found by its offset.
struct CatalogueBlock {
    int firstId;
    int lastId;
    // Index in kRows of the row holding firstId.
    size_t firstRow;
};

constexpr CatalogueBlock kBlocks[] = {
    {.firstId = 900, .lastId = 900, .firstRow = 0},     // below 1000
    {.firstId = 1000, .lastId = 1013, .firstRow = 1},   // control labels
    {.firstId = 2000, .lastId = 2044, .firstRow = 15},  // progress and status
    {.firstId = 3000, .lastId = 3011, .firstRow = 60},  // errors and prefixes
};

// Walks the blocks while counting rows, and checks that each block starts where the previous one
// ended, that each id matches its row, and that no row is left over.
constexpr bool BlocksMatchRows()
{
    size_t expected = 0;
    for (const CatalogueBlock& block : kBlocks) {
        if (block.firstRow != expected) return false;
        for (int id = block.firstId; id <= block.lastId; ++id, ++expected)
            if (expected >= kRowCount || kRows[expected].id != id) return false;
    }
    return expected == kRowCount;
}
static_assert(BlocksMatchRows(), "catalogue blocks must cover the rows in order");

// "?" + id for the reserved slots, built at compile time.
struct Placeholder {
    // Room for '?', up to five digits and the terminating zero.
    char text[8];
};

constexpr Placeholder MakePlaceholder(int id)
{
    // Zero-initialised, so the text is always terminated.
    Placeholder p{};
    char digits[6]{};
    int n = 0;
    // Digits are collected least significant first; the do-while makes id 0 give "?0", and at most
    // five digits are kept.
    do {
        digits[n++] = char('0' + id % 10);
        id /= 10;
    } while (id > 0 && n < 5);
    p.text[0] = '?';
    // The digits are copied back in reverse; for example, 2005 collects 5, 0, 0, 2 and gives
    // "?2005".
    for (int i = 0; i < n; ++i) p.text[1 + i] = digits[n - 1 - i];
    return p;
}

constexpr auto MakePlaceholders()
{
    std::array<Placeholder, kRowCount> all{};
    for (size_t i = 0; i < kRowCount; ++i) all[i] = MakePlaceholder(kRows[i].id);
    return all;
}

constexpr auto kPlaceholders = MakePlaceholders();

// The row index of an id, or -1 when the id has no row.
constexpr int RowOf(int id)
{
    for (const CatalogueBlock& block : kBlocks)
        if (id >= block.firstId && id <= block.lastId) return int(block.firstRow) + (id - block.firstId);
    return -1;
}

}  // namespace

std::span<const CatalogueRow> CatalogueRows() { return kRows; }

// A language outside the catalogue's slots (only possible before the
// configuration has chosen one) falls back to German, the resource language.
const char* LookupText(int id, int language)
{
    const int row = RowOf(id);
    // An id in a gap between blocks, such as 1500, gets kNoTextDefined whatever the language.
    if (row < 0) return kNoTextDefined;
    switch (language) {
    case kLanguageEnglish: return kRows[row].english;
    case 2:
    case 3:
    case 4: return kPlaceholders[size_t(row)].text;
    // Covers German (0) and every value that has no other case, including negative ones.
    default: return kRows[row].german;
    }
}

const char* CUploadDlg::LookupText(int id) const { return velox::LookupText(id, m_Language); }

}  // namespace velox
