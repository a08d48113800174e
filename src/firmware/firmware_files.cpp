// The three data slots of the dialog, the files that fill them and the
// identification of the firmware image they hold.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "dialog/controls.h"
#include "dialog/upload_dlg.h"
#include "firmware/helper_layout.h"
#include "firmware/image_tags.h"
#include "firmware/input_file.h"
#include "platform/text_encoding.h"
#include "platform/trace.h"

namespace velox {

namespace {

// Every file fault is shown with a single OK button and an exclamation icon.
constexpr unsigned kFileFaultBox = MB_OK | MB_ICONEXCLAMATION;
constexpr uint8_t kSlotFill = 0x23;  // '#': what a slot holds where no file has written
// Mode 1 of OpenFile hands this filter text and extension to the file dialog, which starts in
// m_FileDirectory with the pattern appended.
constexpr const char* kFirmwareFilter = "Programmierdatenfile (*.BIN)";
constexpr const char* kFirmwareExtension = "BIN";
constexpr const char* kFirmwarePattern = "*.BIN";
constexpr const char* kHandheldBootFile = "boot6140.dat";
// Shown in the path field when a boot or preload file is missing or too short.
constexpr const char* kFileFieldNoHelper = "?? ??";
// Shown in the path field when no image could be opened.
constexpr const char* kFileFieldNoImage = "??? Fileauswahl";

// Every slot buffer has one byte beyond its capacity: the handheld road
// closes its boot block with 0xFF directly behind the data, even when the
// file fills the slot completely.
uint8_t* AllocateSlot(uint32_t capacity)
{
    // Capacity 0x10000, for example, gives 0x10001 bytes, all set to kSlotFill, so every byte no
    // file has written reads as '#'.
    const size_t bytes = size_t(capacity) + 1;
    auto* buffer = new uint8_t[bytes];
    std::memset(buffer, kSlotFill, bytes);
    return buffer;
}

// m_NoData counts as no buffer just like null, so either one makes the loaders allocate a fresh
// slot.
bool HasBuffer(const CUploadDlg& dlg, const uint8_t* slot)
{
    return slot != nullptr && slot != dlg.m_NoData;
}

// The fixed capacity of one of the dialog's own slots, 0 for any other pointer.
uint32_t OwnSlotCapacity(const CUploadDlg& dlg, uint8_t* const& slot)
{
    // Compares the address of the reference, not the pointer value, so only the dialog's own
    // member pointers match; any other variable yields 0 and the caller's capacity rules.
    if (&slot == &dlg.m_pFirmwareData) return kFirmwareCapacity;
    if (&slot == &dlg.m_pPreloadData) return kPreloadCapacity;
    if (&slot == &dlg.m_pBootData) return kBootCapacity;
    return 0;
}

std::string WithSlash(const std::string& folder)
{
    // An empty folder stays empty so a bare name stays relative; "data" becomes "data/", and
    // "data/" is returned unchanged.
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string ForwardSlashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Only a leading '/' counts as absolute; every other path is put under the program folder by mode
// 3 of OpenFile.
bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// A file of the program folder; names may come with a leading separator.
std::string ProgramDirPath(const CUploadDlg& dlg, const std::string& name)
{
    std::string file = ForwardSlashes(name);
    // After the slash conversion every leading '/' is dropped, so "\BOOT.DAT" and "//BOOT.DAT"
    // both become "BOOT.DAT"; a name made only of separators leaves the bare folder path.
    const size_t start = file.find_first_not_of('/');
    file.erase(0, start == std::string::npos ? file.size() : start);
    return WithSlash(dlg.m_StartupPathName) + file;
}

std::string SizeText(uint32_t count)
{
    char text[16];
    // Eight upper-case hex digits with the prefix: 64096 bytes show as "0x0000FA60", 10 characters
    // that fit the 16-byte buffer.
    std::snprintf(text, sizeof text, "0x%08X", count);
    return text;
}

void FileFault(CUploadDlg& dlg, const std::string& text)
{
    dlg.m_Host.MessageBox(text, std::string(kMessageCaption), kFileFaultBox);
}

// A helper file shorter than its road reads: say so, and keep Upload off
// until a usable set of files is selected.
bool HelperLongEnough(CUploadDlg& dlg, const std::string& path, uint32_t size, uint32_t needed)
{
    // A needed length of 0, as for a type without a requirement entry, always passes.
    if (size >= needed) return true;
    Trace("#Error Datei zu kurz: %s (%u < %u)\n", path.c_str(), size, needed);
    FileFault(dlg, HelperTooShortText(dlg.m_Language, path, size, needed));
    // The path field and the disabled Upload button show the failure until another selection
    // succeeds.
    dlg.m_Host.SetItemText(IDC_FILEPATH, kFileFieldNoHelper);
    dlg.m_Host.EnableItem(IDC_UPLOAD, false);
    return false;
}

// The version a helper file shows in the About box.
std::string HelperVersion(const CUploadDlg& dlg, int tagResult)
{
    // CheckImageTags sets m_FirmwareVersion only when it finds the version tag and returns 2 or 3;
    // a result of 1 leaves it cleared, and -1 means no family tag, so both show "---".
    return tagResult > 0 && !dlg.m_FirmwareVersion.empty() ? dlg.m_FirmwareVersion : std::string("---");
}

// Boot and preload files of the selected type; false stops the selection.
bool LoadDeviceHelpers(CUploadDlg& dlg, const std::string& typeText)
{
    // Types missing from the requirement table get zero minimum sizes, so their helper files pass
    // any length check.
    const HelperRequirement need = HelperRequirementFor(dlg.m_DeviceCode);

    // For the type text "OL7270" this is "BOOTOL7270.DAT", the same pattern under which
    // BuildHelperFiles writes its sample files.
    dlg.m_BootFileName = "BOOT" + typeText + ".DAT";
    const std::string bootPath = ProgramDirPath(dlg, dlg.m_BootFileName);
    // Mode 2 opens the path as built; only a negative result, such as a missing or too large file,
    // stops the selection here.
    if (dlg.OpenFile(bootPath, 2, kBootCapacity, dlg.m_BootSize, dlg.m_pBootData) < 0) {
        dlg.ShowFileNotFound(bootPath);
        return false;
    }
    if (!HelperLongEnough(dlg, bootPath, dlg.m_BootSize, need.minBootSize)) return false;
    // Each CheckImageTags call clears the version and device name controls, so the helpers are
    // checked before the image and the image's own check in OnFileselect decides what those
    // controls finally show.
    const int bootTags = dlg.CheckImageTags('B');
    dlg.m_Version_Bootload = HelperVersion(dlg, bootTags);
    if (bootTags > 0) TraceWrite("m_Version_Bootload:" + dlg.m_Version_Bootload + "\n");

    // This type reads no preload file, matching its zero preload minimum; the preload slot and its
    // size stay as they were.
    if (dlg.m_DeviceCode == DEV_OL8460) {
        dlg.m_Version_Preload = "---";
        return true;
    }
    dlg.m_PreloadFileName = "PRELOAD" + typeText + ".DAT";
    const std::string preloadPath = ProgramDirPath(dlg, dlg.m_PreloadFileName);
    Trace("StartupPath=%s\n", dlg.m_StartupPathName.c_str());
    Trace("Filename=%s\n", dlg.m_PreloadFileName.c_str());
    Trace("Öffne PRELOADfile mit Mode 2\n");
    const int opened = dlg.OpenFile(preloadPath, 2, kPreloadCapacity, dlg.m_PreloadSize, dlg.m_pPreloadData);
    Trace("Opensuccess=%d\n", opened);
    if (opened < 0) {
        dlg.ShowFileNotFound(preloadPath);
        // Unlike a missing boot file, a missing preload file also resets the path field.
        dlg.m_Host.SetItemText(IDC_FILEPATH, kFileFieldNoHelper);
        return false;
    }
    if (!HelperLongEnough(dlg, preloadPath, dlg.m_PreloadSize, need.minPreloadSize)) return false;
    dlg.m_Version_Preload = HelperVersion(dlg, dlg.CheckImageTags('P'));
    return true;
}

bool UsesNoHelperFiles(uint32_t deviceCode)
{
    // These three types skip boot and preload files entirely; the sample table gives them zero
    // helper sizes as well.
    return deviceCode == DEV_ZO615R || deviceCode == DEV_RO613Z || deviceCode == DEV_RE418;
}

// Loads an auxiliary file of the handheld read-back or the logger road into a slot.
int LoadAuxiliaryFile(CUploadDlg& dlg, const std::string& path, uint8_t*& slot, uint32_t& count,
                      uint32_t capacity, uint32_t minSize)
{
    // Returns 1 on success and 0 on any failure; open and stat errors only go to the trace, size
    // and read faults to the status line.
    InputFile file;
    uint64_t size = 0;
    if (const int error = file.Open(path); error != 0) {
        Trace("#Error %s: %s\n", path.c_str(), std::strerror(error));
        return 0;
    }
    if (file.Stat(size) != InputFile::Status::Ok) {
        Trace("#Error %s: keine Datei\n", path.c_str());
        return 0;
    }
    // A refused file leaves the slot and its count as they were.
    if (size > kHandheldFileLimit) {
        dlg.ShowStatus(dlg.LookupText(3000));
        return 0;
    }
    // A minSize of 1 refuses only an empty file.
    if (size < minSize) {
        dlg.ShowStatus(HelperTooShortText(dlg.m_Language, path, uint32_t(size), minSize));
        return 0;
    }
    // A new buffer gets the slot's whole capacity plus the spare byte; an existing one is reused,
    // and bytes past the new data keep their earlier contents.
    if (!HasBuffer(dlg, slot)) slot = AllocateSlot(capacity);
    const size_t read = file.Read(slot, size_t(size));
    // The count is set before the length check, so after a short read it holds what actually
    // arrived.
    count = uint32_t(read);
    if (read != size) {
        dlg.ShowStatus(ShortReadText(dlg.m_Language, path, uint32_t(read), uint32_t(size)));
        return 0;
    }
    return 1;
}

}  // namespace

void CUploadDlg::OnFileselect()
{
    const std::string typeText = m_DeviceTypeName;
    UpdateData(true);
    // With no device type selected, the first entry is chosen and pushed to the controls, and
    // focus goes back to the type list.
    if (m_Host.ComboGetCurSel(IDC_DEVICETYPE) < 0) {
        m_Host.MessageBox(LookupText(2018), std::string(kMessageCaption), kFileFaultBox);
        m_Host.ComboSetCurSel(IDC_DEVICETYPE, 0);
        UpdateData(false);
        m_Host.SetFocus(IDC_DEVICETYPE);
        return;
    }
    m_UsbCapable = ResolveDeviceType();

    // Helper files load first; a failure there has already reported itself and leaves the image
    // slot untouched.
    if (!UsesNoHelperFiles(m_DeviceCode) && !LoadDeviceHelpers(*this, typeText)) return;

    // A silent selection opens the name SplitDefaultFile set inside m_FileDirectory (mode 3);
    // otherwise mode 1 lets the user pick a file.
    const int opened = m_SilentFileSelect
                           ? OpenFile(m_FileName, 3, kFirmwareCapacity, m_FirmwareSize, m_pFirmwareData)
                           : OpenFile(kFirmwareFilter, 1, kFirmwareCapacity, m_FirmwareSize, m_pFirmwareData);
    // Negative means cancelled, missing or too large; only a silent selection adds a not-found
    // message.
    if (opened < 0) {
        m_Host.SetItemText(IDC_FILEPATH, kFileFieldNoImage);
        if (m_SilentFileSelect) ShowFileNotFound(m_FileName);
        return;
    }
    Trace("Gewähltes File: %s. Pfad: %s\r\n", m_FileName.c_str(), m_FileDirectory.c_str());

    // Nothing to program: an empty image is never offered for upload.
    if (m_FirmwareSize == 0) {
        FileFault(*this, EmptyImageText(m_Language, m_OpenedPath));
        m_Host.EnableItem(IDC_UPLOAD, false);
        return;
    }
    // -1 means the image has neither identifier nor family tag, or its tags do not fit the
    // selected type; answering OK still enables Upload.
    if (CheckImageTags('D') == -1) {
        const int answer = m_Host.MessageBox(LookupText(3002) + m_FileName, std::string(kMessageCaption),
                                             MB_OKCANCEL | MB_ICONEXCLAMATION);
        m_Host.EnableItem(IDC_UPLOAD, answer == IDOK);
        return;
    }
    m_Host.EnableItem(IDC_UPLOAD, true);
}

void CUploadDlg::SelectDeviceDefaultFile(int entry)
{
    // entry is 1-based: 1 picks m_DeviceDefaultFile[0], and 0 or anything above kDeviceEntries is
    // ignored.
    if (entry <= 0 || entry > kDeviceEntries) return;
    SplitDefaultFile(entry - 1);
    // The silent flag holds only across the file selection and the baud choice, so later manual
    // selections show the dialog again.
    m_SilentFileSelect = 1;
    OnFileselect();
    SelectDefaultBaud(m_DeviceCode);
    m_SilentFileSelect = 0;
}

void CUploadDlg::SplitDefaultFile(int index)
{
    if (index < 0 || index >= kDeviceEntries) return;
    // Configured names may be written with '\'.
    const std::string entry = ForwardSlashes(m_DeviceDefaultFile[index]);
    // A configured name of zero or one character keeps the previous name and folder, but the path
    // field is still rewritten from them.
    if (entry.size() > 1) {
        const size_t slash = entry.rfind('/');
        if (slash == std::string::npos || slash == 0) {
            // A bare name (or one with a leading separator) lies in the program folder.
            m_FileName = slash == 0 ? entry.substr(1) : entry;
            m_FileDirectory = WithSlash(m_StartupPathName);
        } else {
            // "fw/app.bin" splits into folder "fw/", slash included as mode 3 of OpenFile needs,
            // and name "app.bin".
            m_FileName = entry.substr(slash + 1);
            m_FileDirectory = entry.substr(0, slash + 1);
        }
    }
    m_Host.SetItemText(IDC_FILEPATH, WrapDefaultFileText(m_FileDirectory, m_FileName));
}

// Opens a file by dialog (mode 1), as given (mode 2) or under m_FileDirectory (mode 3) and reads
// it into slot; returns 1 on success, 0 after a stat or read fault, -1 on cancel, unknown mode or
// oversize, and -2 when the file is missing or not a regular file.
int CUploadDlg::OpenFile(const std::string& name, int mode, uint32_t capacity, uint32_t& sizeOut,
                         uint8_t*& slot)
{
    Trace("FUNCTION: OpenFile:<%s> Mode: %d", name.c_str(), mode);
    m_Host.SetItemText(IDC_STATUS, "");

    std::string path;
    switch (mode) {
    case 1: {
        const std::optional<std::string> chosen =
            m_Host.FileOpenDialog(name, kFirmwareExtension, m_FileDirectory + kFirmwarePattern);
        if (!chosen) {
            Trace(" -> Abbruch\n");
            return -1;
        }
        path = *chosen;
        // The chosen folder keeps its trailing slash and becomes the start folder of the next
        // dialog and the base of mode 3.
        const size_t slash = path.rfind('/');
        m_FileName = slash == std::string::npos ? path : path.substr(slash + 1);
        m_FileDirectory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
        break;
    }
    case 2:
        path = name;
        break;
    case 3:
        path = m_FileDirectory + name;
        // Folder "fw/" and name "a.bin", for example, become the program folder plus "/fw/a.bin".
        if (!IsAbsolute(path) && !m_StartupPathName.empty()) path = WithSlash(m_StartupPathName) + path;
        break;
    default:
        Trace(" -> Fehler\n");
        return -1;
    }
    if (mode != 2) TraceWrite("Komplettierter Filname: " + path);

    InputFile file;
    if (const int error = file.Open(path); error != 0) {
        Trace(" -> %s\n", std::strerror(error));
        // An I/O error also sends later lookups back to the program folder.
        if (error == EIO) m_FileDirectory = WithSlash(m_StartupPathName);
        return -2;
    }
    uint64_t size = 0;
    switch (file.Stat(size)) {
    case InputFile::Status::NotRegular:
        Trace(" -> keine Datei\n");
        return -2;
    // A stat failure returns 0 with sizeOut and the slot unchanged.
    case InputFile::Status::Failed:
        Trace(" -> kein Status\n");
        FileFault(*this, LookupText(3000) + path);
        return 0;
    case InputFile::Status::Ok:
        break;
    }

    // The dialog's own slots never take more than their buffer holds.
    const uint32_t ownCapacity = OwnSlotCapacity(*this, slot);
    // A caller passing more than kBootCapacity for m_pBootData is held to kBootCapacity, while a
    // pointer that is not a dialog slot uses the caller's capacity as given.
    const uint32_t limit = ownCapacity ? std::min(capacity, ownCapacity) : capacity;
    // A file exactly as long as the limit is refused too, so at least one byte stays free; the
    // slot and sizeOut are left unchanged.
    if (size >= limit) {
        file.Close();
        Trace(" -> zu gross (%llu Bytes)\n", static_cast<unsigned long long>(size));
        FileFault(*this, LookupText(3001) + path);
        return -1;
    }

    sizeOut = uint32_t(size);
    // The empty-image message in OnFileselect names the file recorded here.
    m_OpenedPath = path;
    Trace(" => %d (0x%X) Bytes.\n", int(sizeOut), sizeOut);
    // A slot's buffer always gets the slot's whole capacity, whatever this caller
    // allows, because later loads and the roads rely on that size.
    if (!HasBuffer(*this, slot)) slot = AllocateSlot(ownCapacity ? ownCapacity : limit);
    // Only sizeOut bytes are read; a reused buffer keeps older bytes beyond them, and
    // CheckImageTags searches no further than the count.
    const size_t read = file.Read(slot, sizeOut);
    file.Close();
    Trace("CloseFile()\n");
    if (read != sizeOut) {
        // The file shrank or failed while it was read: the count says what arrived.
        sizeOut = uint32_t(read);
        FileFault(*this, ShortReadText(m_Language, path, uint32_t(read), uint32_t(size)));
        return 0;
    }

    // Only the dialog road writes the path field here; a silent selection keeps what
    // SplitDefaultFile wrote.
    if (mode == 1) m_Host.SetItemText(IDC_FILEPATH, WrapChosenPath(path));
    return 1;
}

int CUploadDlg::FindTagValue(std::string& out, size_t width, const uint8_t* data, uint32_t length,
                             const char* tag)
{
    // Missing data or a missing tag yields an empty value and 0 without a search.
    if (data == nullptr || tag == nullptr) {
        out.clear();
        return 0;
    }
    return int(FindTag(out, width, std::span<const uint8_t>(data, length), tag));
}

int CUploadDlg::CheckImageTags(char kind)
{
    // Any kind other than 'B' or 'P', such as 'D' from OnFileselect, means the firmware slot, and
    // only that slot is checked for identifier, device match and build.
    const bool firmware = kind != 'B' && kind != 'P';
    const uint8_t* slot = kind == 'B' ? m_pBootData : kind == 'P' ? m_pPreloadData : m_pFirmwareData;
    const uint32_t count = kind == 'B' ? m_BootSize : kind == 'P' ? m_PreloadSize : m_FirmwareSize;
    const uint32_t capacity = kind == 'B' ? kBootCapacity : kind == 'P' ? kPreloadCapacity : kFirmwareCapacity;
    // A slot without a buffer holds nothing to search, whatever its count says.
    const std::span<const uint8_t> data(slot, HasBuffer(*this, slot) ? std::min(count, capacity) : 0);

    // Fields and controls are cleared first, so a tag that is not found leaves them empty; the
    // size field shows the slot's count even when the search stops at the capacity.
    m_Host.SetItemText(IDC_FIRMWAREVERSION, "");
    m_Host.SetItemText(IDC_DEVICENAME, "");
    m_FirmwareVersion.clear();
    m_DeviceName.clear();
    m_Host.SetItemText(IDC_FILESIZE, SizeText(count));

    std::string value;
    // Each search writes into the shared value, so every hit must be taken before the next find
    // call.
    auto find = [&](const TagField& field) { return FindTag(value, field.width, data, field.tag) > 0; };

    ImageIdentity identity;
    if (firmware) {
        if (find(kTagDeviceKennung)) {
            identity.identifier = value;
            m_DeviceKennung = Cp1252ToUtf8(value);
            TraceWrite("DeviceKennung: " + m_DeviceKennung + "\r\n");
        } else {
            m_DeviceKennung.clear();
            TraceWrite("Keine DeviceKennung gefunden\r\n");
        }
    }
    if (find(kTagFamily)) {
        identity.family = value;
        if (firmware) {
            TraceWrite("FamilyKennung: " + Cp1252ToUtf8(value) + "\r\n");
            // The revision is appended directly to the family, with no separator.
            if (value == kRevisionFamily && find(kTagRev)) *identity.family += value;
        }
    } else if (firmware) {
        TraceWrite("Keine FamilyKennung gefunden\r\n");
    }
    // Helper files never set an identifier, so for them only a missing family tag gives -1.
    if (!identity.family && !identity.identifier) return -1;

    bool mismatch = false;
    bool buildPresent = false;
    if (firmware) {
        TraceWrite("Teste Kennung BIN-File für: ");
        // When no check applies to g_DeviceCode, mismatch stays false and the image passes on its
        // tags alone.
        const DeviceCheckOutcome outcome = CheckDeviceTags(g_DeviceCode, identity);
        if (!outcome.checked) {
            TraceWrite("Kein Binfile Test\n");
        } else {
            TraceWrite(std::string(outcome.expected) + " => ");
            mismatch = !outcome.matches;
            TraceWrite(mismatch ? "Erkennung des GeraeteNamens klappt nicht oder falsches BIN-File\n"
                                : "Erkennung OK\n");
        }
        buildPresent = find(kTagBuild);
        m_BuildText = buildPresent ? Cp1252ToUtf8(value) : std::string("---");
    }
    // A mismatching image stays refused whatever else it carries.
    const int refused = -1;

    // Results 1, 2 and 3 tell whether the version and name tags were found as well; a mismatch
    // turns each of them into -1.
    if (!find(kTagVersion)) {
        TraceWrite(m_BuildText + "\n");
        return mismatch ? refused : 1;
    }
    std::string version = Cp1252ToUtf8(value);
    if (buildPresent) {
        // Version "1.2" with build "77" reads "1.2  Build:77", two spaces included; without a
        // build tag the version stands alone.
        version += "  Build:" + m_BuildText;
        TraceWrite("Version:" + version + "\n");
    }
    m_FirmwareVersion = version;
    m_Host.SetItemText(IDC_FIRMWAREVERSION, version);

    if (!find(kTagName)) return mismatch ? refused : 2;
    std::string name = Cp1252ToUtf8(value);
    // A name exactly kNameMarkLength bytes long gets a '~' appended before display.
    if (value.size() == kNameMarkLength) name += "~";
    m_DeviceName = name;

    const std::string shown = DeviceNameDisplay(g_DeviceCode, identity.identifier, identity.family, name);
    if (identity.identifier) TraceWrite("Aktualisiere Gerätenamen:" + shown + "\n");
    m_Host.SetItemText(IDC_DEVICENAME, shown);
    // The fields hold what the controls show.
    m_DeviceName = m_Host.GetItemText(IDC_DEVICENAME);
    m_FirmwareVersion = m_Host.GetItemText(IDC_FIRMWAREVERSION);
    return mismatch ? refused : 3;
}

int CUploadDlg::LoadHandheldBoot()
{
    // boot6140.dat is looked up in the folder of the chosen image, not in the program folder, and
    // goes into the boot slot.
    return LoadAuxiliaryFile(*this, WithSlash(m_FileDirectory) + kHandheldBootFile, m_pBootData, m_BootSize,
                             kBootCapacity, kHandheldBootMinSize);
}

int CUploadDlg::LoadProgramDirFile(const std::string& fileName)
{
    // Any program-folder file loads into the preload slot; a minimum of 1 refuses only empty
    // files.
    return LoadAuxiliaryFile(*this, ProgramDirPath(*this, fileName), m_pPreloadData, m_PreloadSize,
                             kPreloadCapacity, 1);
}

}  // namespace velox
