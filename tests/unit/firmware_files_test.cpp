// The data slots, the file reader behind them and the identification of the
// image a slot holds, on a dialog with a headless host.
#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>

#include "dialog/controls.h"
#include "firmware/helper_layout.h"
#include "unit/firmware_fixture.h"

namespace velox::test {
namespace {

using FirmwareSlots = FirmwareDialogTest;

// Selects which of the dialog's three data slots a capacity case writes into.
enum class Slot { Firmware, Preload, Boot };

// expected is the OpenFile result: 1 when the file is loaded, -1 when it is refused as too large.
struct CapacityCase {
    Slot slot;
    uint32_t capacity;
    uint32_t size;
    int expected;
};

TEST_F(FirmwareSlots, FileMustBeSmallerThanItsSlot)
{
    // Each pair of rows sits on one slot's limit: the first size loads and the size one byte
    // larger is refused.
    const CapacityCase cases[] = {
        {Slot::Firmware, kFirmwareCapacity, 4'194'303, 1},
        {Slot::Firmware, kFirmwareCapacity, 4'194'304, -1},
        {Slot::Boot, kBootCapacity, 164'999, 1},
        {Slot::Boot, kBootCapacity, 165'000, -1},
        {Slot::Preload, kPreloadCapacity, 65'535, 1},
        {Slot::Preload, kPreloadCapacity, 65'536, -1},
    };
    for (const CapacityCase& c : cases) {
        // References to the dialog's own pointer and count, because OpenFile writes through the
        // pair it is given and the loop must inspect the same pair.
        uint8_t*& slot = c.slot == Slot::Firmware ? dlg->m_pFirmwareData
                         : c.slot == Slot::Boot   ? dlg->m_pBootData
                                                  : dlg->m_pPreloadData;
        uint32_t& count = c.slot == Slot::Firmware ? dlg->m_FirmwareSize
                          : c.slot == Slot::Boot   ? dlg->m_BootSize
                                                   : dlg->m_PreloadSize;
        // The file name carries its size, so each case gets a separate file and failure output
        // shows which size failed.
        const std::filesystem::path path = imageDir / ("size" + std::to_string(c.size) + ".BIN");
        WriteFile(path, Filled(c.size, 0x5A));
        const uint8_t* before = slot;
        const uint32_t countBefore = count;
        // Message boxes accumulate across cases in the host, so only the growth since this point
        // is compared.
        const size_t boxes = host.MessageBoxes().size();

        // Mode 2 opens the given path directly, without a file dialog and without joining
        // m_FileDirectory.
        EXPECT_EQ(dlg->OpenFile(path.string(), 2, c.capacity, count, slot), c.expected) << c.size;
        if (c.expected == 1) {
            EXPECT_EQ(count, c.size);
            EXPECT_EQ(slot[c.size - 1], 0x5A);
            EXPECT_EQ(host.MessageBoxes().size(), boxes);
        } else {
            // Refused: the slot and its count stay as they were.
            EXPECT_EQ(slot, before);
            EXPECT_EQ(count, countBefore);
            ASSERT_EQ(host.MessageBoxes().size(), boxes + 1);
            // The refusal box is text 3001 from the dialog's table followed directly by the full
            // path.
            EXPECT_EQ(host.MessageBoxes().back().text, std::string(dlg->LookupText(3001)) + path.string());
        }
    }
}

// The first load leaves its own buffer in place of m_NoData. Every byte from the end of the file
// up to the capacity reads 0x23.
TEST_F(FirmwareSlots, FirstLoadFillsTheSlotAndLaterLoadsKeepWhatLiesBehind)
{
    WriteFile(imageDir / "big.dat", Filled(1000, 0xAA));
    ASSERT_EQ(dlg->OpenFile((imageDir / "big.dat").string(), 2, kPreloadCapacity, dlg->m_PreloadSize,
                            dlg->m_pPreloadData),
              1);
    // Kept so the second load can be shown to reuse this exact allocation.
    uint8_t* const buffer = dlg->m_pPreloadData;
    ASSERT_NE(buffer, dlg->m_NoData);
    // Checks every byte between the 1000 loaded bytes and the capacity, not just the first one.
    for (uint32_t i = 1000; i < kPreloadCapacity; ++i) ASSERT_EQ(buffer[i], 0x23) << i;

    WriteFile(imageDir / "small.dat", Filled(10, 0x11));
    ASSERT_EQ(dlg->OpenFile((imageDir / "small.dat").string(), 2, kPreloadCapacity, dlg->m_PreloadSize,
                            dlg->m_pPreloadData),
              1);
    EXPECT_EQ(dlg->m_pPreloadData, buffer);  // the buffer is reused
    EXPECT_EQ(dlg->m_PreloadSize, 10u);      // only the count changes
    // A 10-byte reload overwrites bytes 0 to 9 only: bytes 10 to 999 keep 0xAA from big.dat and
    // byte 1000 still holds the filler.
    EXPECT_EQ(buffer[9], 0x11);
    EXPECT_EQ(buffer[10], 0xAA);
    EXPECT_EQ(buffer[999], 0xAA);
    EXPECT_EQ(buffer[1000], 0x23);
}

TEST_F(FirmwareSlots, FullBootSlotStillHasRoomForTheClosingByte)
{
    // capacity - 1 is the largest size the boot slot accepts, so m_BootSize ends at kBootCapacity
    // - 1.
    WriteFile(programDir / "BOOT.DAT", Filled(kBootCapacity - 1, 0x42));
    ASSERT_EQ(dlg->OpenFile((programDir / "BOOT.DAT").string(), 2, kBootCapacity, dlg->m_BootSize,
                            dlg->m_pBootData),
              1);
    // The handheld road writes 0xFF directly behind the data (and one more
    // byte never hurts): both positions belong to the buffer.
    dlg->m_pBootData[dlg->m_BootSize] = 0xFF;
    // Index kBootCapacity, one past the 0xFF written at kBootCapacity - 1, still holds filler, so
    // the buffer has at least kBootCapacity + 1 bytes.
    EXPECT_EQ(dlg->m_pBootData[kBootCapacity], 0x23);
}

TEST_F(FirmwareSlots, ModeOneTakesTheChosenFileAndShowsIt)
{
    // A 60-character folder makes the chosen path longer than the 53 characters the path control
    // shows on one piece.
    const std::string longDir = (imageDir / std::string(60, 'd')).string();
    std::filesystem::create_directories(longDir);
    const std::string chosen = longDir + "/fw.BIN";
    WriteFile(chosen, Filled(100, 1));
    host.SetFileDialogAnswer(chosen);
    // Mode 1 takes the file the host file dialog returns; the first argument here acts as the
    // dialog's filter text.
    EXPECT_EQ(dlg->OpenFile("Programmierdatenfile (*.BIN)", 1, kFirmwareCapacity, dlg->m_FirmwareSize,
                            dlg->m_pFirmwareData),
              1);
    EXPECT_EQ(dlg->m_FileName, "fw.BIN");
    EXPECT_EQ(dlg->m_FileDirectory, longDir + "/");
    // The shown path is split after character 53 with a space inserted, and the file name and
    // folder (with its trailing '/') are stored separately.
    EXPECT_EQ(host.GetItemText(IDC_FILEPATH), chosen.substr(0, 53) + " " + chosen.substr(53));

    // No answer acts as a cancelled dialog: OpenFile returns -1, traces " -> Abbruch" and keeps
    // the earlier name and count.
    host.SetFileDialogAnswer(std::nullopt);
    EXPECT_EQ(dlg->OpenFile("Programmierdatenfile (*.BIN)", 1, kFirmwareCapacity, dlg->m_FirmwareSize,
                            dlg->m_pFirmwareData),
              -1);
    EXPECT_NE(trace.find(" -> Abbruch\n"), std::string::npos);
    EXPECT_EQ(dlg->m_FileName, "fw.BIN");  // a cancelled dialog changes nothing
    EXPECT_EQ(dlg->m_FirmwareSize, 100u);
}

TEST_F(FirmwareSlots, ModeThreeResolvesRelativeFoldersInTheProgramFolder)
{
    std::filesystem::create_directories(programDir / "images");
    WriteFile(programDir / "images" / "rel.BIN", Filled(7, 7));
    WriteFile(imageDir / "abs.BIN", Filled(9, 9));

    // Mode 3 joins m_FileDirectory and the name. A relative folder is resolved under the program
    // folder, as the traced completed name shows.
    dlg->m_FileDirectory = "images/";
    EXPECT_EQ(dlg->OpenFile("rel.BIN", 3, kFirmwareCapacity, dlg->m_FirmwareSize, dlg->m_pFirmwareData), 1);
    EXPECT_EQ(dlg->m_FirmwareSize, 7u);
    EXPECT_NE(trace.find("Komplettierter Filname: " + (programDir / "images" / "rel.BIN").string()),
              std::string::npos);

    // An absolute folder is used as it stands.
    dlg->m_FileDirectory = imageDir.string() + "/";
    EXPECT_EQ(dlg->OpenFile("abs.BIN", 3, kFirmwareCapacity, dlg->m_FirmwareSize, dlg->m_pFirmwareData), 1);
    EXPECT_EQ(dlg->m_FirmwareSize, 9u);

    // Modes outside 1 to 3, here 4 and 0, return -1 and trace " -> Fehler".
    EXPECT_EQ(dlg->OpenFile("abs.BIN", 4, kFirmwareCapacity, dlg->m_FirmwareSize, dlg->m_pFirmwareData), -1);
    EXPECT_EQ(dlg->OpenFile("abs.BIN", 0, kFirmwareCapacity, dlg->m_FirmwareSize, dlg->m_pFirmwareData), -1);
    EXPECT_NE(trace.find(" -> Fehler\n"), std::string::npos);
}

TEST_F(FirmwareSlots, WhatIsNoFileNeverLoads)
{
    const std::string fifo = (imageDir / "pipe.BIN").string();
    // A FIFO is used because opening one for reading blocks until a writer appears. The one-second
    // bound below shows OpenFile returns without waiting on it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
    } cases[] = {{(imageDir / "missing.BIN").string()}, {imageDir.string()}, {fifo}};
    for (const auto& c : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(dlg->OpenFile(c.path, 2, kFirmwareCapacity, dlg->m_FirmwareSize, dlg->m_pFirmwareData), -2)
            << c.path;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << c.path;
    }
    EXPECT_TRUE(host.MessageBoxes().empty());  // a missing file is reported by the caller
    // None of the three paths replaced the slot's m_NoData marker.
    EXPECT_EQ(dlg->m_pFirmwareData, dlg->m_NoData);
}

TEST_F(FirmwareSlots, EmptyFileLoadsWithCountZero)
{
    // A zero-byte file is accepted with result 1; only the count reports that nothing was read.
    WriteFile(imageDir / "empty.BIN", {});
    EXPECT_EQ(dlg->OpenFile((imageDir / "empty.BIN").string(), 2, kFirmwareCapacity, dlg->m_FirmwareSize,
                            dlg->m_pFirmwareData),
              1);
    EXPECT_EQ(dlg->m_FirmwareSize, 0u);
}

// ---- auxiliary files of the read-back and the logger road -----------------

TEST_F(FirmwareSlots, HandheldBootComesFromTheImageFolder)
{
    // LoadHandheldBoot reads boot6140.dat from m_FileDirectory. A file of exactly
    // kHandheldFileLimit bytes is accepted, with filler right behind it.
    WriteFile(imageDir / "boot6140.dat", Filled(kHandheldFileLimit, 0x61));
    EXPECT_EQ(dlg->LoadHandheldBoot(), 1);
    EXPECT_EQ(dlg->m_BootSize, kHandheldFileLimit);
    EXPECT_EQ(dlg->m_pBootData[kHandheldFileLimit - 1], 0x61);
    EXPECT_EQ(dlg->m_pBootData[kHandheldFileLimit], 0x23);

    // A folder written without its closing '/' works the same.
    dlg->m_FileDirectory = imageDir.string();
    // The folder is joined with a separator when its trailing '/' is missing.
    EXPECT_EQ(dlg->LoadHandheldBoot(), 1);
}

// After one good load, each refused file returns 0 and leaves the earlier size and bytes in the
// boot slot. Files that exist but are unusable write a status text; a missing file writes none.
TEST_F(FirmwareSlots, RefusedAuxiliaryFilesLeaveTheSlotAlone)
{
    WriteFile(imageDir / "boot6140.dat", Filled(kHandheldFileLimit, 0x61));
    ASSERT_EQ(dlg->LoadHandheldBoot(), 1);

    struct Case {
        const char* what;
        size_t size;  // SIZE_MAX: no file
        bool statusShown;
    };
    const Case cases[] = {
        {"too large", kHandheldFileLimit + 1, true},
        {"shorter than the boot block offset", kBootBlockOffset, true},
        {"empty", 0, true},
        {"missing", SIZE_MAX, false},
    };
    for (const Case& c : cases) {
        // Removed first so the "missing" case really has no file and earlier cases' files never
        // leak into later ones.
        std::filesystem::remove(imageDir / "boot6140.dat");
        if (c.size != SIZE_MAX) WriteFile(imageDir / "boot6140.dat", Filled(c.size, 0x62));
        // Cleared before each call so the status check sees only this call's text.
        host.SetItemText(IDC_STATUS, "");
        EXPECT_EQ(dlg->LoadHandheldBoot(), 0) << c.what;
        EXPECT_EQ(dlg->m_BootSize, kHandheldFileLimit) << c.what;
        EXPECT_EQ(dlg->m_pBootData[0], 0x61) << c.what;
        // Bytes 0x62 never reach the slot; byte 0 still holds 0x61 from the first load.
        EXPECT_EQ(!host.GetItemText(IDC_STATUS).empty(), c.statusShown) << c.what;
    }
    EXPECT_TRUE(host.MessageBoxes().empty());
}

TEST_F(FirmwareSlots, TooLargeAuxiliaryFileShowsFileOpenError)
{
    WriteFile(programDir / "MONITOR8.DAT", Filled(kHandheldFileLimit + 1, 1));
    // LoadProgramDirFile loads into the preload slot. A file over the limit sets status text 3000
    // and leaves the slot at m_NoData with count 0.
    EXPECT_EQ(dlg->LoadProgramDirFile("MONITOR8.DAT"), 0);
    EXPECT_EQ(host.GetItemText(IDC_STATUS), dlg->LookupText(3000));
    EXPECT_EQ(dlg->m_pPreloadData, dlg->m_NoData);
    EXPECT_EQ(dlg->m_PreloadSize, 0u);
}

TEST_F(FirmwareSlots, ProgramFolderFilesAcceptALeadingSeparator)
{
    WriteFile(programDir / "preload.dat", Filled(300, 0x70));
    WriteFile(programDir / "MONITOR8.DAT", Filled(500, 0x80));
    // A leading backslash or slash is dropped before the name is joined to the program folder.
    for (const char* name : {"\\preload.dat", "/preload.dat", "preload.dat"}) {
        // Reset each round so a size of 300 proves that this call loaded the file.
        dlg->m_PreloadSize = 0;
        EXPECT_EQ(dlg->LoadProgramDirFile(name), 1) << name;
        EXPECT_EQ(dlg->m_PreloadSize, 300u) << name;
    }
    EXPECT_EQ(dlg->LoadProgramDirFile("MONITOR8.DAT"), 1);
    EXPECT_EQ(dlg->m_PreloadSize, 500u);
    EXPECT_EQ(dlg->m_pPreloadData[499], 0x80);
    // The 500-byte file replaces the 300-byte count; byte 500 shows filler, not leftover preload
    // data.
    EXPECT_EQ(dlg->m_pPreloadData[500], 0x23);
    EXPECT_EQ(dlg->LoadProgramDirFile("absent.dat"), 0);
}

// ---- identification --------------------------------------------------------

const std::string Z(1, '\0');
// Builds a tag as the images carry it: tag text, value, then a NUL. Z is a one-byte std::string
// because a "\0" literal would add nothing when appended.
std::string Tag(const char* tag, const std::string& value) { return tag + value + Z; }

// result is the CheckImageTags code seen in the table: -1 refused or unidentified, 1 identifier
// only, 2 with version, 3 with version and name. The shown fields are the control texts expected
// afterwards.
struct IdentCase {
    const char* what;
    uint32_t device;
    std::string tags;
    int result;
    std::string shownName;
    std::string shownVersion;
};

TEST_F(FirmwareSlots, ImageIdentificationPerDevice)
{
    const std::string full = Tag("_PV_Version:", "3.10") + Tag("_PV_Name:", "Logger A");
    const std::string plus = Tag("_PV_Family:", "7280") + Tag("_PV_Rev:", "PLUS");
    // A mismatch still shows any name and version found. OL8460 and a type with any family tag
    // pass unchecked. A PLUS revision needs the identifier and then shows it as the name. SUB
    // shows "family: identifier", and a build is appended as "  Build:". Only 25-character names
    // get a "~". Code page 1252 0xE4 becomes UTF-8 C3 A4.
    const IdentCase cases[] = {
        {"match", DEV_OL7270, Tag("_PV_DeviceKennung:", "OL7270") + full, 3, "Logger A", "3.10"},
        {"mismatch", DEV_DA6140, Tag("_PV_DeviceKennung:", "OL7270") + full, -1, "Logger A", "3.10"},
        {"mismatch without version", DEV_DA6140, Tag("_PV_DeviceKennung:", "OL7270"), -1, "", ""},
        {"mismatch without name", DEV_DA6140, Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_Version:", "1"),
         -1, "", "1"},
        {"no version", DEV_OL7270, Tag("_PV_DeviceKennung:", "OL7270"), 1, "", ""},
        {"no name", DEV_OL7270, Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_Version:", "1"), 2, "", "1"},
        {"unidentified", DEV_OP1730, full, -1, "", ""},
        {"unchecked type", DEV_OP1730, Tag("_PV_Family:", "whatever") + full, 3, "Logger A", "3.10"},
        {"OL8460 never refused", DEV_OL8460, Tag("_PV_DeviceKennung:", "DE7280") + full, 3, "Logger A", "3.10"},
        {"DE7280 by family", DEV_DE7280, Tag("_PV_Family:", "7280") + full, 3, "Logger A", "3.10"},
        {"DE7280 PLUS by identifier", DEV_DE7280, Tag("_PV_DeviceKennung:", "DE7280") + plus + full, 3, "DE7280",
         "3.10"},
        {"DE7280 PLUS without identifier", DEV_DE7280, plus + full, -1, "Logger A", "3.10"},
        {"DA7280VARA PLUS by family", DEV_DA7280VARA, Tag("_PV_DeviceKennung:", "DE7280") + plus + full, 3,
         "DE7280", "3.10"},
        {"DA7280VARA without revision", DEV_DA7280VARA, Tag("_PV_Family:", "7280") + full, -1, "Logger A",
         "3.10"},
        {"revision only for 7280", DEV_DA7280VARA, Tag("_PV_Family:", "728") + Tag("_PV_Rev:", "0PLUS") + full,
         -1, "Logger A", "3.10"},
        {"SUB shows family and identifier", DEV_OL9380_SUB,
         Tag("_PV_DeviceKennung:", "OL9380") + Tag("_PV_Family:", "9380 SUB") + full, 3, "9380 SUB: OL9380",
         "3.10"},
        {"build joins the version", DEV_OL7270,
         Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_BUILD:", "B17") + full, 3, "Logger A", "3.10  Build:B17"},
        {"25-character name marked", DEV_OL7270,
         Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_Version:", "1") + Tag("_PV_Name:", std::string(25, 'N')),
         3, std::string(25, 'N') + "~", "1"},
        {"24-character name as it is", DEV_OL7270,
         Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_Version:", "1") + Tag("_PV_Name:", std::string(24, 'N')),
         3, std::string(24, 'N'), "1"},
        {"26-character name as it is", DEV_OL7270,
         Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_Version:", "1") + Tag("_PV_Name:", std::string(26, 'N')),
         3, std::string(26, 'N'), "1"},
        {"code page 1252 shown as UTF-8", DEV_OL7270,
         Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_Version:", "1") + Tag("_PV_Name:", "Ger\xE4t"), 3,
         "Ger\xC3\xA4t", "1"},
    };
    for (const IdentCase& c : cases) {
        SetDevice(c.device);
        // 4096 bytes with the tags at offset 300; 4096 is shown as 0x00001000 in the file-size
        // control.
        LoadImage(WithText(4096, 300, c.tags));
        // Set to "old" so rows expecting "" prove the controls are cleared rather than left alone.
        host.SetItemText(IDC_DEVICENAME, "old");
        host.SetItemText(IDC_FIRMWAREVERSION, "old");
        EXPECT_EQ(dlg->CheckImageTags('D'), c.result) << c.what;
        EXPECT_EQ(host.GetItemText(IDC_DEVICENAME), c.shownName) << c.what;
        EXPECT_EQ(host.GetItemText(IDC_FIRMWAREVERSION), c.shownVersion) << c.what;
        EXPECT_EQ(dlg->m_FirmwareVersion, c.shownVersion) << c.what;
        // The stored device name is compared only for results 2 and 3.
        if (c.result >= 2) {
            EXPECT_EQ(dlg->m_DeviceName, c.shownName) << c.what;
        }
        EXPECT_EQ(host.GetItemText(IDC_FILESIZE), "0x00001000") << c.what;
    }
}

TEST_F(FirmwareSlots, TagsNearTheEndOfTheDataDoNotCount)
{
    SetDevice(DEV_OL7270);
    const std::string head = Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_Version:", "1");
    // The name tag is followed by exactly five bytes: absent.
    const std::string tail5 = "_PV_Name:ABCD" + Z;
    // The head sits at offset 0 and the tail is copied over the last bytes, so it ends exactly at
    // the end of the data.
    std::vector<uint8_t> near = WithText(200 + tail5.size(), 0, head);
    std::copy(tail5.begin(), tail5.end(), near.end() - std::ptrdiff_t(tail5.size()));
    LoadImage(near);
    EXPECT_EQ(dlg->CheckImageTags('D'), 2);
    // A name tag without its zero byte, six bytes before the end: cut at the end.
    const std::string open = "_PV_Name:ABCDEF";
    std::vector<uint8_t> b = WithText(200 + open.size(), 0, head);
    std::copy(open.begin(), open.end(), b.end() - std::ptrdiff_t(open.size()));
    LoadImage(b);
    // The name runs to the end of the data without a NUL and is still taken as "ABCDEF", giving
    // result 3.
    EXPECT_EQ(dlg->CheckImageTags('D'), 3);
    EXPECT_EQ(dlg->m_DeviceName, "ABCDEF");
}

// For helper files ('B'), only a family tag identifies the file.
TEST_F(FirmwareSlots, HelperFilesAreIdentifiedByFamilyOnly)
{
    SetDevice(DEV_OL7270);
    WriteFile(programDir / "BOOT.DAT",
              WithText(2000, 64,
                       Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_BUILD:", "B1") + Tag("_PV_Version:", "0.9")));
    ASSERT_EQ(dlg->OpenFile((programDir / "BOOT.DAT").string(), 2, kBootCapacity, dlg->m_BootSize,
                            dlg->m_pBootData),
              1);
    EXPECT_EQ(dlg->CheckImageTags('B'), -1);  // a device identifier does not count for helper files

    WriteFile(programDir / "BOOT.DAT",
              WithText(2000, 64, Tag("_PV_Family:", "7270") + Tag("_PV_BUILD:", "B1") + Tag("_PV_Version:", "0.9")));
    ASSERT_EQ(dlg->OpenFile((programDir / "BOOT.DAT").string(), 2, kBootCapacity, dlg->m_BootSize,
                            dlg->m_pBootData),
              1);
    EXPECT_EQ(dlg->CheckImageTags('B'), 2);
    // The build tag is present yet left out of the version for helper files.
    EXPECT_EQ(dlg->m_FirmwareVersion, "0.9");  // no build text for helper files
    // The file-size control shows the boot slot's 2000 bytes as 0x000007D0.
    EXPECT_EQ(host.GetItemText(IDC_FILESIZE), "0x000007D0");
}

TEST_F(FirmwareSlots, SlotWithoutBufferIsNeverSearched)
{
    // A count that does not belong to any buffer (the marker has 16 bytes).
    dlg->m_BootSize = 100000;
    dlg->m_PreloadSize = 100000;
    EXPECT_EQ(dlg->CheckImageTags('B'), -1);
    EXPECT_EQ(dlg->CheckImageTags('P'), -1);
}

TEST_F(FirmwareSlots, IdentificationIsTraced)
{
    // With a DA6140 code and an OL7270 identifier, the trace records the identifier found, the
    // missing family and the failed check.
    SetDevice(DEV_DA6140);
    LoadImage(WithText(4096, 300, Tag("_PV_DeviceKennung:", "OL7270") + Tag("_PV_Version:", "1")));
    EXPECT_EQ(dlg->CheckImageTags('D'), -1);
    EXPECT_NE(trace.find("DeviceKennung: OL7270\r\n"), std::string::npos);
    EXPECT_NE(trace.find("Keine FamilyKennung gefunden\r\n"), std::string::npos);
    EXPECT_NE(trace.find("Teste Kennung BIN-File für: DA6140 => "
                         "Erkennung des GeraeteNamens klappt nicht oder falsches BIN-File\n"),
              std::string::npos);

    trace.clear();
    // The same image under OP6120 returns 2 and traces that this type runs without the file check.
    SetDevice(DEV_OP6120);
    EXPECT_EQ(dlg->CheckImageTags('D'), 2);
    EXPECT_NE(trace.find("Teste Kennung BIN-File für: Kein Binfile Test\n"), std::string::npos);
}

}  // namespace
}  // namespace velox::test
