#include "platform/serial_devices.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <string_view>
#include <system_error>

namespace velox {

namespace fs = std::filesystem;

namespace {

// Device node name prefixes of USB serial adapters and CDC-ACM instruments.
constexpr std::string_view kAdapterPrefixes[] = {"ttyUSB", "ttyACM"};

bool IsAdapterNode(const std::string& name)
{
    for (std::string_view prefix : kAdapterPrefixes)
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) return true;
    return false;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool NaturalLess(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            size_t ie = i, je = j;
            while (ie < a.size() && IsDigit(a[ie])) ++ie;
            while (je < b.size() && IsDigit(b[je])) ++je;
            // Compare the values without converting: strip leading zeros,
            // then the longer run is larger, else compare digit by digit.
            size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            const std::string_view da(a.data() + is, ie - is), db(b.data() + js, je - js);
            if (da.size() != db.size()) return da.size() < db.size();
            if (da != db) return da < db;
            i = ie;
            j = je;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::vector<std::string> FindSerialDevicesUnder(const std::string& devRoot)
{
    const fs::path root(devRoot);
    std::vector<std::string> found;
    std::set<fs::path> covered;  // nodes that a stable name already stands for
    std::error_code ec;

    for (fs::directory_iterator it(root / "serial" / "by-id", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = fs::weakly_canonical(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (!fs::exists(target, ec)) continue;  // a dangling link: the device is gone
        // The stable name is what a user recognises and what survives re-plugging.
        found.push_back(it->path().string());
        covered.insert(target);
    }
    ec.clear();
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!IsAdapterNode(name)) continue;
        const fs::path node = fs::weakly_canonical(it->path(), ec);
        if (ec) {
            ec.clear();
            continue;
        }
        if (!covered.count(node)) found.push_back(it->path().string());
    }
    std::sort(found.begin(), found.end(), NaturalLess);
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

std::vector<std::string> FindSerialDevices() { return FindSerialDevicesUnder("/dev"); }

}  // namespace velox
