// Sample images and helper files: they identify as their type and as no
// other, and the helper files carry what their road reads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

#include "firmware/helper_layout.h"
#include "firmware/image_builder.h"
#include "firmware/image_tags.h"
#include "unit/firmware_fixture.h"

namespace velox::test {
namespace {

using MkImage = FirmwareDialogTest;

// Builds one sample image of the given type through BuildFirmwareImage, where an empty error
// string means success. A failure is only recorded, so the test goes on with whatever bytes came
// back, and the message names the type. The defaults give a 20,000-byte image with seed 1.
std::vector<uint8_t> Image(const std::string& type, uint32_t size = 20000, uint32_t seed = 1)
{
    ImageSpec request;
    request.type = type;
    request.size = size;
    request.seed = seed;
    std::vector<uint8_t> bytes;
    EXPECT_EQ(BuildFirmwareImage(request, bytes), "") << type;
    return bytes;
}

// Offset behind the last byte of the last tag value.
size_t EndOfTags(const std::vector<uint8_t>& bytes)
{
    // Views the bytes as text and finds the last "_PV_" marker, then the first NUL after it; that
    // NUL ends the last tag value. With no marker the result is 0. For example, a last marker at
    // 300 whose value ends with a NUL at 340 gives 340.
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const size_t last = text.rfind("_PV_");
    return last == std::string_view::npos ? 0 : text.find('\0', last);
}

TEST_F(MkImage, EachImageMatchesItsTypeAndNoOtherCheckedType)
{
    for (const SampleType& made : SampleTypes()) {
        LoadImage(Image(std::string(made.type)));
        for (const SampleType& device : SampleTypes()) {
            SetDevice(device.deviceCode);
            const bool acceptsAll = FindDeviceCheck(device.deviceCode) == nullptr;
            // Each pair of sample types is tried: an image is accepted (3) on its own table
            // entry's device, and on a device for which FindDeviceCheck returns nullptr, since
            // such a device checks nothing. Every other pairing must be refused with -1.
            const int expected = (&made == &device || acceptsAll) ? 3 : -1;
            EXPECT_EQ(dlg->CheckImageTags('D'), expected) << made.type << " image on " << device.type;
        }
    }
}

TEST_F(MkImage, SmallestImageStillIdentifies)
{
    std::vector<uint8_t> bytes;
    ImageSpec request;
    request.type = "DA7280VARA";
    request.build = "B1";
    // Size 1 is chosen to provoke the size error, whose text carries the smallest size that works.
    request.size = 1;
    const std::string error = BuildFirmwareImage(request, bytes);
    ASSERT_NE(error.find("too small"), std::string::npos);
    // "at least " is 9 characters, and stoul reads the digits after it up to the first non-digit;
    // an error ending "at least 612 bytes" would give 612.
    const uint32_t minimum = uint32_t(std::stoul(error.substr(error.find("at least ") + 9)));
    request.size = minimum;
    // Building at exactly the reported minimum must succeed and yield exactly that many bytes, so
    // the minimum is tight.
    ASSERT_EQ(BuildFirmwareImage(request, bytes), "");
    ASSERT_EQ(bytes.size(), minimum);
    LoadImage(bytes);
    SetDevice(DEV_DA7280VARA);
    EXPECT_EQ(dlg->CheckImageTags('D'), 3);
    // No version was set, so the shown text combines the builder's default version with the build
    // "B1".
    EXPECT_EQ(dlg->m_FirmwareVersion, "1.00  Build:B1");
    EXPECT_EQ(dlg->m_DeviceName, "DA7280VARA");
}

TEST(MkImageContent, DeterministicWithTagsWellInside)
{
    for (const SampleType& t : SampleTypes()) {
        // Same type, size and seed must give identical bytes; changing only the seed must change
        // them.
        const std::vector<uint8_t> a = Image(std::string(t.type), 65536, 7);
        EXPECT_EQ(a, Image(std::string(t.type), 65536, 7)) << t.type;
        EXPECT_NE(a, Image(std::string(t.type), 65536, 8)) << t.type;
        // In a 64 KiB image the tags must all end within the first 1024 bytes.
        EXPECT_LT(EndOfTags(a), 1024u) << t.type;
        // Exactly one set of tags: the filler never forms one by chance.
        const std::string_view text(reinterpret_cast<const char*>(a.data()), a.size());
        EXPECT_EQ(text.find("_PV_Version:"), text.rfind("_PV_Version:")) << t.type;
    }
    // A short image keeps the tags in its first half.
    const std::vector<uint8_t> small = Image("OL7270", 400);
    // 400 / 2 + 100 = 300, so in a 400-byte image the tags must end before byte 300.
    EXPECT_LT(EndOfTags(small), 400u / 2 + 100);
}

TEST(MkImageContent, ValuesAreStoredInCodePage1252AndMustFit)
{
    ImageSpec request;
    request.type = "OL7270";
    request.name = "Gerät 1";
    std::vector<uint8_t> bytes;
    ASSERT_EQ(BuildFirmwareImage(request, bytes), "");
    std::string name;
    // FindTag reads the name tag at its fixed width, so the stored bytes are compared directly:
    // the UTF-8 "ä" must come back as the single cp1252 byte 0xE4.
    FindTag(name, kTagName.width, bytes, kTagName.tag);
    EXPECT_EQ(name, "Ger\xE4t 1");

    request.name = "Ω";  // no place in code page 1252
    EXPECT_NE(BuildFirmwareImage(request, bytes), "");
    request.name = std::string(80, 'n');
    // 80 characters are refused and 79 accepted, so 79 is the longest name the tag takes.
    EXPECT_NE(BuildFirmwareImage(request, bytes), "");
    request.name = std::string(79, 'n');
    EXPECT_EQ(BuildFirmwareImage(request, bytes), "");
    request.type = "OL7271";
    // The 79-character name was just accepted, so this refusal comes from the type alone.
    EXPECT_NE(BuildFirmwareImage(request, bytes), "");
}

TEST_F(MkImage, HelperFilesCoverWhatTheRoadsRead)
{
    for (const SampleType& type : SampleTypes()) {
        SCOPED_TRACE(std::string(type.type));
        const HelperRequirement need = HelperRequirementFor(type.deviceCode);
        for (const HelperFile& f : BuildHelperFiles(type, "9.87")) {
            SCOPED_TRACE(f.name);
            const uint32_t size = uint32_t(f.bytes.size());
            // starts_with is case-sensitive, so the lowercase "boot6140.dat" and "preload.dat"
            // fall through to the handheld limit rather than the BOOT or PRELOAD capacities.
            const bool boot = f.name.starts_with("BOOT");
            const bool preload = f.name.starts_with("PRELOAD");
            if (boot) {
                // The lower bound comes from what the device type's road reads
                // (HelperRequirementFor); the upper bound is the buffer the file is loaded into.
                EXPECT_GE(size, need.minBootSize);
                EXPECT_GT(size, 0u);
                EXPECT_LT(size, kBootCapacity);
            } else if (preload) {
                EXPECT_GE(size, need.minPreloadSize);
                EXPECT_GT(size, 0u);
                EXPECT_LT(size, kPreloadCapacity);
            } else if (f.name == "ARMOL9380_DIG.DAT") {
                EXPECT_LT(size, kArmBootLoaderCapacity);
            } else {
                EXPECT_LE(size, kHandheldFileLimit);  // loaded by the read-back and the logger road
            }
            if (f.name == "boot6140.dat") {
                // The handheld boot file must reach past kBootBlockOffset, and the block read from
                // there must leave one slot of kHandheldBootBlockMax free.
                EXPECT_GE(size, kHandheldBootMinSize);
                EXPECT_LE(size - kBootBlockOffset, kHandheldBootBlockMax - 1);  // room for the closing 0xFF
            }
            // The tags lie before anything a road reads at its offsets.
            EXPECT_LT(EndOfTags(f.bytes), size_t(kBootHeaderOffset));
            // Besides ending before the boot header, the tags must also lie in the first half of
            // the file plus 100 bytes.
            EXPECT_LT(EndOfTags(f.bytes), size_t(size) / 2 + 100);

            // Loaded as a boot file, it is identified and shows its version.
            WriteFile(programDir / f.name, f.bytes);
            // Each helper file is opened the way a boot file is, into m_pBootData with capacity
            // kBootCapacity; OpenFile returns 1 on success. The tags must then identify it, and
            // the version shows without a build suffix because none was given.
            ASSERT_EQ(dlg->OpenFile((programDir / f.name).string(), 2, kBootCapacity, dlg->m_BootSize,
                                    dlg->m_pBootData),
                      1);
            EXPECT_GT(dlg->CheckImageTags('B'), 1);
            EXPECT_EQ(dlg->m_FirmwareVersion, "9.87");
        }
    }
}

TEST(MkImageContent, TypesGetTheirOwnHelperFiles)
{
    auto names = [](const char* type) {
        std::vector<std::string> n;
        // FindSampleType is dereferenced unchecked, so each name passed to the lambda must be a
        // known sample type.
        for (const HelperFile& f : BuildHelperFiles(*FindSampleType(type), kDefaultHelperVersion)) n.push_back(f.name);
        return n;
    };
    // The order is checked too: a type's BOOT file, then its PRELOAD file if it has one, then the
    // four shared files. OL8460 gets no PRELOAD file and ZO615r gets only the shared ones.
    const std::vector<std::string> shared = {"MONITOR8.DAT", "boot6140.dat", "preload.dat", "ARMOL9380_DIG.DAT"};
    std::vector<std::string> ol7270 = {"BOOTOL7270.DAT", "PRELOADOL7270.DAT"};
    ol7270.insert(ol7270.end(), shared.begin(), shared.end());
    EXPECT_EQ(names("OL7270"), ol7270);
    std::vector<std::string> ol8460 = {"BOOTOL8460.DAT"};
    ol8460.insert(ol8460.end(), shared.begin(), shared.end());
    EXPECT_EQ(names("OL8460"), ol8460);
    EXPECT_EQ(names("ZO615r"), shared);
}

// ---- the program ------------------------------------------------------------

int RunMkImage(const std::string& arguments)
{
    // The arguments pass through the shell, so quoting inside them (as in 'Sub Board') groups
    // words into one argument; all output is discarded.
    const std::string command = std::string(VELOX_BUILD_DIR) + "/tools/veloxload-mkimage " + arguments +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // std::system returns a wait status; only a normal exit yields its exit code, anything else
    // (such as a signal) gives -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MkImage, ProgramWritesImageAndHelpers)
{
    // The tool is an optional build target, so the test is skipped rather than failed when the
    // binary is absent.
    if (!std::filesystem::exists(std::string(VELOX_BUILD_DIR) + "/tools/veloxload-mkimage"))
        GTEST_SKIP() << "veloxload-mkimage not built";
    const std::string out = (imageDir / "OL9380_SUB.BIN").string();
    ASSERT_EQ(RunMkImage("--type OL9380_SUB --size 0x4000 --version 2.05 --name 'Sub Board' --build B9 --out " + out +
                  " --helpers " + programDir.string()),
              0);
    std::ifstream in(out, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    // 0x4000 is 16,384 bytes, and the file must have exactly the requested size.
    EXPECT_EQ(bytes.size(), 0x4000u);
    LoadImage(bytes);
    SetDevice(DEV_OL9380_SUB);
    EXPECT_EQ(dlg->CheckImageTags('D'), 3);
    EXPECT_EQ(dlg->m_FirmwareVersion, "2.05  Build:B9");
    // --helpers wrote this type's boot and preload files plus the shared helpers into programDir.
    for (const char* f : {"BOOTOL9380_SUB.DAT", "PRELOADOL9380_SUB.DAT", "MONITOR8.DAT", "ARMOL9380_DIG.DAT"})
        EXPECT_TRUE(std::filesystem::exists(programDir / f)) << f;

    // Exit code 2 marks bad arguments (no output asked for, unknown type, a size with a trailing
    // non-digit); exit code 1 marks a build or write failure (too small for the tags, or a folder
    // that does not exist).
    EXPECT_EQ(RunMkImage("--type OL9380_SUB"), 2);                          // nothing to write
    EXPECT_EQ(RunMkImage("--type OL9999 --out " + out), 2);                 // unknown type
    EXPECT_EQ(RunMkImage("--type OL7270 --size 010x --out " + out), 2);     // not a size
    EXPECT_EQ(RunMkImage("--type OL7270 --size 20 --out " + out), 1);       // too small for the tags
    EXPECT_EQ(RunMkImage("--type OL7270 --out " + (root / "no" / "such" / "dir.BIN").string()), 1);
}

}  // namespace
}  // namespace velox::test
