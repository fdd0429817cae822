// SPDX-License-Identifier: Apache-2.0
// A program linked to libcamdorvel_utils, with libraries loaded beside it:
// which wctomb and mbtowc each caller reaches. Both the library's definitions
// and the C library's carry symbol versions, so a reference gets the
// definition its version names, not simply the first one loaded.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "callers.h"
#include "conversion_probe.h"

namespace interposition {
namespace {

// The program's own calls: bound when it was linked, to the first library on
// its link line that defines the name.
int ProgramWctomb(char* s, wchar_t wc) { return wctomb(s, wc); }
int ProgramMbtowc(wchar_t* pwc, const char* s, size_t n) { return mbtowc(pwc, s, n); }

class LinkedProgram : public ConversionTest {};

TEST_P(LinkedProgram, EachCallerReachesTheDefinitionItsReferenceNames) {
    ExpectReached("linked",
                  {{"this program, linked to the library ahead of libc",
                    {ProgramWctomb, ProgramMbtowc},
                    Owner::kLibrary,
                    true},
                   {"a library linked to the library", *interposition_callers_via_library(),
                    Owner::kLibrary, true},
                   {"a library built against libc alone (references versioned GLIBC_*)",
                    *interposition_callers_via_libc(), Owner::kCLibrary, true},
                   {"a library whose references carry no version (the first definition in the "
                    "lookup order)",
                    *interposition_callers_unversioned(), Owner::kLibrary, true},
                   {"dlsym(RTLD_DEFAULT, ...) (the first definition of the default version)",
                    FoundByDlsym(RTLD_DEFAULT), Owner::kLibrary, true}});
    SkipWhereTakenOver();
}

INSTANTIATE_TEST_SUITE_P(Conversions, LinkedProgram,
                         testing::Values(Conversion::kWctomb, Conversion::kMbtowc), ConversionName);

// The symbol index of a relocation of this process's ELF class.
#if __ELF_NATIVE_CLASS == 64
#define RELOCATION_SYMBOL ELF64_R_SYM
#else
#define RELOCATION_SYMBOL ELF32_R_SYM
#endif

// Every name that the object's dynamic relocations refer to: the calls and
// addresses it leaves to the dynamic linker.
std::set<std::string> RelocatedNames(const std::string& path) {
    std::set<std::string> names;
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> file((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
    ElfW(Ehdr) header;
    if (file.size() < sizeof header) {
        ADD_FAILURE() << path << ": not readable as ELF";
        return names;
    }
    std::memcpy(&header, file.data(), sizeof header);
    if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != (__ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32) ||
        header.e_shentsize != sizeof(ElfW(Shdr)) ||
        header.e_shoff + header.e_shnum * sizeof(ElfW(Shdr)) > file.size()) {
        ADD_FAILURE() << path << ": not an ELF object of this process's class with section headers";
        return names;
    }
    std::vector<ElfW(Shdr)> sections(header.e_shnum);
    std::memcpy(sections.data(), file.data() + header.e_shoff, header.e_shnum * sizeof(ElfW(Shdr)));
    auto inFile = [&](const ElfW(Shdr) & s) { return s.sh_offset + s.sh_size <= file.size(); };
    for (const ElfW(Shdr) & relocations : sections) {
        if (relocations.sh_type != SHT_RELA && relocations.sh_type != SHT_REL) continue;
        if (relocations.sh_entsize == 0 || relocations.sh_link >= sections.size()) continue;
        const ElfW(Shdr)& symbols = sections[relocations.sh_link];
        if (symbols.sh_link >= sections.size()) continue;
        const ElfW(Shdr)& strings = sections[symbols.sh_link];
        if (!inFile(relocations) || !inFile(symbols) || !inFile(strings)) continue;
        for (std::size_t at = 0; at + relocations.sh_entsize <= relocations.sh_size;
             at += relocations.sh_entsize) {
            // ElfW(Rel) and ElfW(Rela) both begin with r_offset and r_info.
            ElfW(Rel) entry;
            std::memcpy(&entry, file.data() + relocations.sh_offset + at, sizeof entry);
            const std::size_t index = RELOCATION_SYMBOL(entry.r_info);
            if (index == 0 || (index + 1) * sizeof(ElfW(Sym)) > symbols.sh_size) continue;
            ElfW(Sym) symbol;
            std::memcpy(&symbol, file.data() + symbols.sh_offset + index * sizeof symbol,
                        sizeof symbol);
            if (symbol.st_name >= strings.sh_size) continue;
            const char* name = file.data() + strings.sh_offset + symbol.st_name;
            names.insert(std::string(name, strnlen(name, strings.sh_size - symbol.st_name)));
        }
    }
    return names;
}

std::string LoadedCLibraryPath() {
    std::string path;
    dl_iterate_phdr(
            [](dl_phdr_info* info, size_t, void* data) {
                const char* name = info->dlpi_name;
                const char* slash = name == nullptr ? nullptr : std::strrchr(name, '/');
                const char* base = slash == nullptr ? name : slash + 1;
                if (base == nullptr || std::strncmp(base, "libc.so", 7) != 0) return 0;
                *static_cast<std::string*>(data) = name;
                return 1;
            },
            &path);
    return path;
}

// Functions of the C library call its own wctomb and mbtowc (and anything
// else of its own) directly, bound when it was built: no relocation names
// them, so no definition loaded ahead of libc can take their place there.
TEST(CLibraryCalls, NoneGoesThroughARelocationNamingTheConversions) {
#ifndef __GLIBC__
    GTEST_SKIP() << "reads the relocations of glibc's libc.so.6";
#endif
    const std::string path = LoadedCLibraryPath();
    ASSERT_FALSE(path.empty()) << "no libc.so among the loaded objects";
    const std::set<std::string> names = RelocatedNames(path);
    ASSERT_FALSE(names.empty()) << "no relocations read from " << path;
    struct {
        const char* name;
        bool relocated;
    } const cases[] = {
#ifdef __GLIBC__
            // glibc lets a program replace its allocator, so its own calls
            // to malloc go through a relocation: shows that they are read.
            {"malloc", true},
#endif
            {"wctomb", false},
            {"mbtowc", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(names.count(c.name) == 1, c.relocated) << c.name << " in " << path;
    }
}

}  // namespace
}  // namespace interposition
