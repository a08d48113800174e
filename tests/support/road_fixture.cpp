/*
 * Implements the road rig: a temporary folder for the files the dialog loads, repeatable pattern
 * bytes, and a CUploadDlg wired to a HeadlessHost and the virtual clock. The rig's constructor
 * installs the clock, clears the shared cancel and serial buffer globals and collects every trace
 * piece. Its destructor undoes these after destroying the dialog. Each port the dialog opens
 * through m_PortOpener is a LineProxy that forwards to the one line the test connected, so the
 * dialog can close its port while the line and the instrument behind it stay. The Select and
 * LoadSlot helpers set the host controls and the dialog fields together.
 */
#include "support/road_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "platform/trace.h"
#include "serial/com_buffers.h"

namespace velox::test {

namespace fs = std::filesystem;

TempFolder::TempFolder()
{
    // mkdtemp replaces the trailing XXXXXX in place with a unique name, so the string must be
    // writable; data() on a non-const string gives that.
    std::string pattern = (fs::temp_directory_path() / "velox-road-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
}

TempFolder::~TempFolder()
{
    // The error code keeps remove_all from throwing in a destructor; a failed removal is ignored.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

std::string TempFolder::Write(const std::string& name, const std::vector<uint8_t>& bytes) const
{
    const std::string path = m_path + "/" + name;
    // trunc replaces a file of the same name, which lets a test reload a slot under the same name.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // The stream state after write covers both a failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + path);
    return path;
}

std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed)
{
    std::vector<uint8_t> bytes(size);
    // The seed is mixed first; each byte is bits 16 to 23 of the next linear congruential step, so
    // the same size and seed always give the same bytes.
    uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = uint8_t(x >> 16);
    }
    return bytes;
}

namespace {

// The dialog owns and closes its port; the line behind it stays with the test.
class LineProxy final : public SerialPort {
public:
    explicit LineProxy(std::shared_ptr<SerialPort> line) : m_line(std::move(line)) {}
    bool Configure(uint32_t baudRate, uint8_t parity) override { return m_line->Configure(baudRate, parity); }
    uint32_t BaudRate() override { return m_line->BaudRate(); }
    void SetRts(bool on) override { m_line->SetRts(on); }
    size_t QueuedInput() override { return m_line->QueuedInput(); }
    size_t Read(uint8_t* dest, size_t n) override { return m_line->Read(dest, n); }
    size_t Write(const uint8_t* data, size_t n) override { return m_line->Write(data, n); }
    bool WaitForInput(uint64_t timeoutUs) override { return m_line->WaitForInput(timeoutUs); }
    std::string Name() const override { return m_line->Name(); }

private:
    // Shared with the rig and every other proxy, so destroying a proxy never ends the line.
    std::shared_ptr<SerialPort> m_line;
};

}  // namespace

RoadRig::RoadRig()
{
    SetSystemClock(&clock);
    // These globals outlive a test; they are zeroed so one test's cancel flag or buffer counts do
    // not reach the next.
    g_CancelRequested = 0;
    g_ComRxCount = 0;
    g_ComTxLength = 0;
    SetTraceListener([this](std::string_view piece) { m_trace.append(piece); });
    dlg = std::make_unique<CUploadDlg>(host);
    dlg->m_Environment = {folder.Path(), folder.Path(), "tester"};
    dlg->m_StartupPathName = folder.Path();
    dlg->m_InitialDirectory = folder.Path();
    dlg->m_FileDirectory = folder.Path() + "/";
    // The lambda holds this, so the rig must outlive the dialog; the destructor resets dlg first.
    dlg->m_PortOpener = [this](const std::string& path) { return OpenLine(path); };
    // Start as the window does: RS232, first interface, German.
    host.SetCheck(IDC_RS232, true);
    host.SetCheck(IDC_DEUTSCH, true);
    host.ComboSetCurSel(IDC_COMPORT, 0);
}

RoadRig::~RoadRig()
{
    // dlg goes first, while the clock and trace listener are still installed.
    dlg.reset();
    SetTraceListener({});
    SetSystemClock(nullptr);
    g_CancelRequested = 0;
}

PortOpenResult RoadRig::OpenLine(const std::string& path)
{
    // Every request is recorded, failed ones too; m_opens counts only opens that got a line.
    m_openedPaths.push_back(path);
    if (!m_line) return {nullptr, "no line connected"};
    ++m_opens;
    return {std::make_unique<LineProxy>(m_line), ""};
}

void RoadRig::InitDialog()
{
    // The no-fixed-config folder is never created, so the fixed configuration is missing and the
    // fallback is the temporary folder.
    const std::string missing = folder.Path() + "/no-fixed-config/VELOXload.Ini";
    setenv("VELOXLOAD_FIXED_CONFIG", missing.c_str(), 1);
    setenv("VELOXLOAD_FALLBACK_DIR", folder.Path().c_str(), 1);
    dlg->OnInitDialog();
    // Set again after OnInitDialog, so loads and writes go to the temporary folder whatever it
    // stored.
    dlg->m_StartupPathName = folder.Path();
    dlg->m_FileDirectory = folder.Path() + "/";
}

void RoadRig::SelectDeviceType(const std::string& text, uint32_t deviceCode)
{
    int index = -1;
    for (int i = 0; i < host.ComboGetCount(IDC_DEVICETYPE); ++i)
        if (host.ComboGetText(IDC_DEVICETYPE, i) == text) index = i;
    if (index < 0) index = host.ComboAddString(IDC_DEVICETYPE, text);
    host.ComboSetCurSel(IDC_DEVICETYPE, index);
    dlg->m_DeviceTypeName = text;
    dlg->m_DeviceCode = deviceCode;
    g_DeviceCode = deviceCode;
}

void RoadRig::SelectInterface(const std::string& text)
{
    for (int i = 0; i < host.ComboGetCount(IDC_COMPORT); ++i)
        if (host.ComboGetText(IDC_COMPORT, i) == text) host.ComboSetCurSel(IDC_COMPORT, i);
    // The mode follows the text even when no entry matched and the selection stayed as it was.
    dlg->m_DemoMode = text == "DEMO" ? 1 : 0;
}

void RoadRig::SelectBaudEntry(int index)
{
    host.ComboSetCurSel(IDC_BAUDRATE, index);
    dlg->m_BaudIndex = index;
}

void RoadRig::SelectBlockSize(const std::string& text)
{
    for (int i = 0; i < host.ComboGetCount(IDC_BLOCKSIZE); ++i)
        if (host.ComboGetText(IDC_BLOCKSIZE, i) == text) host.ComboSetCurSel(IDC_BLOCKSIZE, i);
}

void RoadRig::SelectLink(int link)
{
    host.SetCheck(link == 0 ? IDC_RS232 : IDC_USB, true);
    dlg->m_Link = link;
}

int RoadRig::LoadSlot(Slot slot, const std::vector<uint8_t>& bytes, const std::string& fileName)
{
    // Indexed by the Slot value, in the enum's order Firmware, Preload, Boot.
    static const char* const kDefaultNames[] = {"image.bin", "preload-slot.dat", "boot-slot.dat"};
    const std::string name = fileName.empty() ? kDefaultNames[int(slot)] : fileName;
    const std::string path = folder.Write(name, bytes);
    switch (slot) {
    case Slot::Firmware:
        return dlg->OpenFile(path, 2, kFirmwareCapacity, dlg->m_FirmwareSize, dlg->m_pFirmwareData);
    case Slot::Preload:
        return dlg->OpenFile(path, 2, kPreloadCapacity, dlg->m_PreloadSize, dlg->m_pPreloadData);
    case Slot::Boot:
        return dlg->OpenFile(path, 2, kBootCapacity, dlg->m_BootSize, dlg->m_pBootData);
    }
    // Reached only for a value outside the three Slot members.
    return -1;
}

bool RoadRig::StatusShown(const std::string& text)
{
    // Searches the whole status history, so a text shown earlier and then replaced still counts.
    for (const std::string& s : StatusTexts())
        if (s == text) return true;
    return false;
}

std::vector<std::string> RoadRig::MessageTexts() const
{
    std::vector<std::string> texts;
    for (const MessageBoxRecord& box : host.MessageBoxes()) texts.push_back(box.text);
    return texts;
}

}  // namespace velox::test
