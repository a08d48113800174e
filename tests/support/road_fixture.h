#pragma once
// A whole dialog on the virtual clock for road tests: CUploadDlg on a
// HeadlessHost, a temporary program folder for images and helper files, and
// a port opener that connects every OpenComPort to one line the test chooses
// (an instrument model's port or a ScriptedPort). The line outlives the
// dialog's open/close cycles, so what the instrument holds can be checked
// after the road has ended.
//
//   class MyRoadTest : public velox::test::RoadFixture {};
//   TEST_F(MyRoadTest, ...) {
//       auto port = std::make_shared<ScriptedPort>(clock);
//       ConnectLine(port);
//       SelectDeviceType("DA6140", DEV_DA6140);
//       LoadSlot(Slot::Boot, bootBytes); ...
//       host.Click(IDC_UPLOAD);
//       RunUntilIdle();
//   }
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "platform/clock.h"
#include "platform/headless_host.h"
#include "serial/serial_port.h"

namespace velox::test {

// A folder under the system's temporary folder, removed with its content.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }
    // Writes a file into the folder and returns its full path.
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const;

private:
    std::string m_path;
};

// Deterministic bytes for images and helper files (never all one value).
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed = 1);

enum class Slot { Firmware, Preload, Boot };

// The dialog, its host and its line. Embed it in a test fixture (RoadFixture
// below) or use it on its own.
class RoadRig {
public:
    RoadRig();
    ~RoadRig();

    VirtualClock clock;
    HeadlessHost host{clock};
    TempFolder folder;
    std::unique_ptr<CUploadDlg> dlg;

    // ---- the line -------------------------------------------------------
    // Every OpenComPort from now on gets a port that forwards to this one.
    void ConnectLine(std::shared_ptr<SerialPort> line) { m_line = std::move(line); }
    // No line: OpenComPort fails as with a missing device.
    void DisconnectLine() { m_line.reset(); }
    int PortOpens() const { return m_opens; }
    const std::vector<std::string>& OpenedPaths() const { return m_openedPaths; }

    // ---- setting up the dialog -----------------------------------------
    // Runs OnInitDialog with the temporary folder as program folder and no
    // configuration file.
    void InitDialog();
    // Selects (adding when missing) a device type entry and sets the fields
    // that the file selection would set for it.
    void SelectDeviceType(const std::string& text, uint32_t deviceCode);
    // Selects an interface entry by its text ("COM1", "DEMO").
    void SelectInterface(const std::string& text);
    void SelectBaudEntry(int index);
    void SelectBlockSize(const std::string& text);
    void SelectLink(int link);  // 0 RS232, 1 USB
    // Writes the bytes to a file in the folder and loads it into the slot
    // through OpenFile (mode 2, the slot's capacity). Returns OpenFile's result.
    int LoadSlot(Slot slot, const std::vector<uint8_t>& bytes, const std::string& fileName = "");

    // ---- running --------------------------------------------------------
    bool RunFor(uint64_t ms) { return host.RunUntil([] { return false; }, ms); }
    bool RunUntilIdle(uint64_t maxMs = 3'600'000) { return host.RunUntilIdle(maxMs); }
    bool RunUntil(const std::function<bool()>& done, uint64_t maxMs) { return host.RunUntil(done, maxMs); }

    // ---- what happened --------------------------------------------------
    std::string Text(int id) const { return LookupText(id, dlg->m_Language); }
    const std::vector<std::string>& StatusTexts() { return host.TextHistory(IDC_STATUS); }
    bool StatusShown(const std::string& text);
    std::string Status() { return host.GetItemText(IDC_STATUS); }
    std::vector<std::string> MessageTexts() const;
    // Every trace piece written since the rig was built, joined.
    std::string TraceText() const { return m_trace; }

private:
    PortOpenResult OpenLine(const std::string& path);

    std::shared_ptr<SerialPort> m_line;
    int m_opens = 0;
    std::vector<std::string> m_openedPaths;
    std::string m_trace;
};

class RoadFixture : public ::testing::Test, public RoadRig {};

template <typename Param>
class RoadFixtureWithParam : public ::testing::TestWithParam<Param>, public RoadRig {};

}  // namespace velox::test
