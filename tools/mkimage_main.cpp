// veloxload-mkimage: writes a sample firmware image with the identification
// tags of a device type, and the helper files that type needs.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "firmware/image_builder.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Decimal, or hexadecimal with "0x" (a leading zero does not mean octal).
bool ParseSize(const std::string& text, uint32_t& size)
{
    // "0x" is treated as hex only when digits follow it, so a bare "0x" is read as decimal and
    // then rejected because stoull consumes just the "0"; "0x100" gives 256, while "010" gives 10.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty()) return false;
    try {
        size_t used = 0;
        const unsigned long long value = std::stoull(digits, &used, hex ? 16 : 10);
        // Requiring every character to be consumed rejects trailing text such as "12k", and the
        // bound rejects values too wide for uint32_t, including "-1", which stoull wraps to its
        // maximum.
        if (used != digits.size() || value > 0xFFFFFFFFull) return false;
        size = uint32_t(value);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Returns an exit code rather than a bool, so callers compare the result against kExitOk.
int Write(const std::string& path, const std::vector<uint8_t>& bytes)
{
    if (const std::string error = velox::WriteBytes(path, bytes); !error.empty()) {
        std::fprintf(stderr, "veloxload-mkimage: %s\n", error.c_str());
        return kExitFailed;
    }
    std::printf("wrote %s (%zu bytes)\n", path.c_str(), bytes.size());
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv)
{
    CLI::App app{"Writes a sample firmware image with the identification tags of a device type,\n"
                 "and the helper files (boot, preload, monitor) the type needs.",
                 "veloxload-mkimage"};
    std::vector<std::string> types;
    for (const velox::SampleType& t : velox::SampleTypes()) types.emplace_back(t.type);

    velox::ImageSpec request;
    // The size is held as text so that ParseSize, not CLI11, decides the number format; the
    // default is shown in the help output as decimal.
    std::string sizeText = std::to_string(velox::kDefaultImageSize);
    std::string outFile, helperDir, helperVersion = velox::kDefaultHelperVersion;
    app.add_option("--type", request.type, "device type the files are made for")
        ->required()
        ->check(CLI::IsMember(types));
    app.add_option("--size", sizeText, "image size in bytes (decimal or 0x hex)")->capture_default_str();
    app.add_option("--version", request.version, "_PV_Version: value of the image")->capture_default_str();
    app.add_option("--name", request.name, "_PV_Name: value (default: the type and \" Testgerät\")");
    app.add_option("--build", request.build, "_PV_BUILD: value (default: no build tag)");
    app.add_option("--seed", request.seed, "seed of the deterministic content")->capture_default_str();
    app.add_option("--out", outFile, "image file to write");
    app.add_option("--helpers", helperDir, "folder to write the helper files into");
    app.add_option("--helper-version", helperVersion, "_PV_Version: value of the helper files")
        ->capture_default_str();

    try {
        app.parse(argc, argv);
        // These checks throw CLI11 validation errors so that they share the usage-error path below
        // and end with kExitUsage.
        if (outFile.empty() && helperDir.empty())
            throw CLI::ValidationError("--out or --helpers", "nothing to write: give --out FILE and/or --helpers DIR");
        if (!ParseSize(sizeText, request.size)) throw CLI::ValidationError("--size", "not a size: " + sizeText);
        std::string converted;
        // Only the outcome of the conversion is kept. The 80-byte limit counts Windows-1252 bytes,
        // so "ä" counts as one byte here, although it takes two in UTF-8.
        if (!velox::Utf8ToCp1252(helperVersion, converted) || converted.size() >= 80)
            throw CLI::ValidationError("--helper-version", "unusable version text: " + helperVersion);
    } catch (const CLI::ParseError& e) {
        // An exit code of 0 means help output was requested, so that exit status passes through
        // unchanged. Every real parse error prints its message and then exits with kExitUsage.
        if (e.get_exit_code() == 0) return app.exit(e);
        app.exit(e);
        return kExitUsage;
    }

    // The image is built and written before any helper file, so a failure here means no helper
    // files are written.
    if (!outFile.empty()) {
        std::vector<uint8_t> image;
        if (const std::string error = velox::BuildFirmwareImage(request, image); !error.empty()) {
            std::fprintf(stderr, "veloxload-mkimage: %s\n", error.c_str());
            return kExitFailed;
        }
        if (Write(outFile, image) != kExitOk) return kExitFailed;
    }
    if (!helperDir.empty()) {
        std::error_code ec;
        // The error_code overload reports failure instead of throwing, and a folder that already
        // exists is not an error.
        std::filesystem::create_directories(helperDir, ec);
        if (ec) {
            std::fprintf(stderr, "veloxload-mkimage: cannot create %s: %s\n", helperDir.c_str(),
                         ec.message().c_str());
            return kExitFailed;
        }
        // The dereference relies on --type having passed the IsMember check against the names
        // taken from SampleTypes().
        const velox::SampleType& type = *velox::FindSampleType(request.type);
        // Helper files use the same seed as the image. The loop stops at the first failed write,
        // and any files already written stay on disk.
        for (const velox::HelperFile& file : velox::BuildHelperFiles(type, helperVersion, request.seed))
            if (Write((std::filesystem::path(helperDir) / file.name).string(), file.bytes) != kExitOk)
                return kExitFailed;
    }
    return kExitOk;
}
