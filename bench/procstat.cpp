// SPDX-License-Identifier: MIT
#include "procstat.h"

#include <dirent.h>
#include <elf.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace bench {

namespace {

// Finds the line that begins with key followed at once by a colon, so "voluntary_ctxt_switches"
// matches neither the "nonvoluntary" line nor a longer name with the same start. The number is
// parsed past the padding and stops before a unit: "VmHWM:   5120 kB" gives 5120. An unreadable
// file and an absent key both give -1.
long long StatusField(const std::string& path, const std::string& key)
{
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0 && line.size() > key.size() && line[key.size()] == ':')
            return std::stoll(line.substr(key.size() + 1));
    return -1;
}

}  // namespace

ProcCounters ReadCounters(pid_t pid)
{
    ProcCounters c;
    const std::string base = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(base.c_str());
    if (!d)
        return c;
    while (dirent* e = readdir(d)) {
        // Skips "." and ".."; the other entries are thread ids.
        if (e->d_name[0] == '.')
            continue;
        const std::string task = base + "/" + e->d_name;
        std::ifstream stat(task + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // The command name may itself hold spaces and brackets, so fields are counted from the
        // last closing bracket. A thread that ended since the directory was read gives an empty
        // text and is passed over here.
        const std::size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        // Fields after the command name: state is field 3, utime 14, stime 15.
        std::istringstream rest(text.substr(close + 2));
        std::vector<std::string> f;
        for (std::string s; rest >> s;)
            f.push_back(s);
        if (f.size() < 13)
            continue;
        // f[0] is field 3, so field n sits at f[n - 3]: utime at 11 and stime at 12, hence the
        // minimum of 13 above.
        c.cpuTicks += std::stoll(f[11]) + std::stoll(f[12]);
        std::ifstream sched(task + "/schedstat");
        long long run = 0;
        if (sched >> run)
            c.runNs += run;
        c.switches += StatusField(task + "/status", "voluntary_ctxt_switches") +
                      StatusField(task + "/status", "nonvoluntary_ctxt_switches");
        // One thread read in full is enough to make the counters valid.
        c.valid = true;
    }
    closedir(d);
    return c;
}

long PeakRssKb(pid_t pid)
{
    return static_cast<long>(StatusField("/proc/" + std::to_string(pid) + "/status", "VmHWM"));
}

ResidentSplit SplitResident(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps");
    ResidentSplit r;
    if (!in)
        return r;
    // From here 0 means nothing resident, while -1 means the file could not be opened.
    r.ownKb = r.librariesKb = 0;
    bool library = false;
    std::string line;
    while (std::getline(in, line)) {
        // Belongs to the mapping whose first line was read last, so library must keep its value
        // between lines.
        if (line.rfind("Rss:", 0) == 0) {
            (library ? r.librariesKb : r.ownKb) += std::atol(line.c_str() + 4);
            continue;
        }
        // A mapping's first line: address range, permissions, offset, device, inode, path.
        const std::size_t dash = line.find('-');
        // Detail lines such as "Size: 4 kB" have no dash, or have a colon or space before it; an
        // address range has its dash first.
        if (dash == std::string::npos || dash == 0 || line.find(' ') < dash || line.find(':') < dash)
            continue;
        const std::size_t slash = line.find('/');
        const std::string path = slash == std::string::npos ? "" : line.substr(slash);
        const std::string name = path.substr(path.rfind('/') + 1);
        // Covers names like "libc.so.6". Mappings without a path, such as the heap, give an empty
        // name and count as the program's own.
        library = name.find(".so") != std::string::npos;
    }
    return r;
}

// With 100 ticks a second, 7 ticks give 70 ms.
double TicksToMs(long long ticks) { return 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK)); }

BinarySize SizeOf(const std::string& path)
{
    BinarySize s;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return s;
    in.seekg(0, std::ios::end);
    s.file = in.tellg();
    in.seekg(0);
    Elf64_Ehdr eh{};
    // The literal is split because a hex escape would otherwise take the E as another digit. A
    // file that is too short, not ELF or not 64-bit keeps its disk size and leaves loaded at -1.
    if (!in.read(reinterpret_cast<char*>(&eh), sizeof eh) || std::string(reinterpret_cast<char*>(eh.e_ident), 4) != "\x7f" "ELF" ||
        eh.e_ident[EI_CLASS] != ELFCLASS64)
        return s;
    long long loaded = 0;
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        in.seekg(static_cast<std::streamoff>(eh.e_phoff + static_cast<Elf64_Off>(i) * eh.e_phentsize));
        if (!in.read(reinterpret_cast<char*>(&ph), sizeof ph))
            return s;
        // p_memsz includes zero-filled data that takes no room in the file, so loaded can exceed
        // what the segments occupy on disk.
        if (ph.p_type == PT_LOAD)
            loaded += static_cast<long long>(ph.p_memsz);
    }
    // Set only after every program header was read, so a cut-off table leaves -1 rather than a
    // partial sum.
    s.loaded = loaded;
    return s;
}

}  // namespace bench
