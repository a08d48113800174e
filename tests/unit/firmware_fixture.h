/*
 * Test fixture. SetUp makes a unique folder with mkdtemp, builds the dialog on the host and points
 * its program path and file folder at the two subfolders, with a trailing '/' on the image folder.
 * It then sets name "*.BIN" and language 1, and calls UpdateData(false) to push these values into
 * the controls. All trace output is collected in trace. TearDown drops the listener, destroys the
 * dialog, then deletes the folder. LoadImage sends bytes through OpenFile mode 2 into the firmware
 * slot.
 */
#pragma once
// A dialog on a headless host and a virtual clock, with a program folder and
// an image folder of its own under a fresh temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "platform/trace.h"

namespace velox::test {

class FirmwareDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velox-fw-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer; the
        // result is a fresh folder for each test.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        programDir = root / "prog";
        imageDir = root / "images";
        std::filesystem::create_directories(programDir);
        std::filesystem::create_directories(imageDir);

        dlg = std::make_unique<CUploadDlg>(host);
        dlg->m_StartupPathName = programDir.string();
        dlg->m_FileDirectory = imageDir.string() + "/";
        dlg->m_FileName = "*.BIN";
        dlg->m_Language = 1;  // English texts
        dlg->UpdateData(false);
        // The listener captures this, so it must be removed before the fixture dies, as TearDown
        // does first.
        SetTraceListener([this](std::string_view piece) { trace += piece; });
    }

    void TearDown() override
    {
        SetTraceListener({});
        // The dialog is destroyed before the folder is removed.
        dlg.reset();
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        std::filesystem::remove_all(root, ec);
    }

    static void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // ASSERT inside a void helper ends only the helper; the calling test keeps running, with
        // the failure recorded.
        ASSERT_TRUE(out.good()) << path;
    }

    static std::vector<uint8_t> Filled(size_t size, uint8_t value) { return std::vector<uint8_t>(size, value); }

    // Image bytes: filler with the given text placed at an offset.
    static std::vector<uint8_t> WithText(size_t size, size_t offset, std::string_view text, uint8_t fill = 0x55)
    {
        std::vector<uint8_t> bytes(size, fill);
        // The caller must keep offset + text.size() within size; nothing here checks it.
        std::copy(text.begin(), text.end(), bytes.begin() + std::ptrdiff_t(offset));
        return bytes;
    }

    void SetDevice(uint32_t code)
    {
        dlg->m_DeviceCode = code;
        // Sets both the dialog's code and the global g_DeviceCode to the same value.
        g_DeviceCode = code;
    }

    // Loads bytes into the firmware slot the way a chosen file gets there.
    void LoadImage(const std::vector<uint8_t>& bytes, const std::string& name = "image.BIN")
    {
        WriteFile(imageDir / name, bytes);
        ASSERT_EQ(dlg->OpenFile((imageDir / name).string(), 2, kFirmwareCapacity, dlg->m_FirmwareSize,
                                dlg->m_pFirmwareData),
                  1);
    }

    std::string BoxText(size_t index) const
    {
        // Returns "<no box>" instead of indexing past the end, so failure messages stay readable.
        return index < host.MessageBoxes().size() ? host.MessageBoxes()[index].text : std::string("<no box>");
    }

    // Declared before host because host is built with a reference to it, and members are
    // initialised in declaration order.
    VirtualClock clock;
    HeadlessHost host{clock};
    std::unique_ptr<CUploadDlg> dlg;
    std::filesystem::path root, programDir, imageDir;
    std::string trace;
};

}  // namespace velox::test
