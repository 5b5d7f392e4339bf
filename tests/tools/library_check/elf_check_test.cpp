// A library's file against its ELF headers: every cut of a real library is
// refused with the part that reaches past the end, the whole one passes, and
// small files of both classes and byte orders are read alike.
#include "library_check/elf_check.h"

#include <elf.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "vesk_test/temp_dir.h"

namespace library_check {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

using vesk_test::read_file;

void write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(ElfCheck, EveryCutOfARealLibraryIsRefusedAndTheWholeOnePasses) {
  vesk_test::TempDir dir;
  const std::string whole = read_file(REAL_LIBRARY_PATH);
  ASSERT_GT(whole.size(), 8192u);
  EXPECT_EQ(elf_damage(REAL_LIBRARY_PATH), "");
  const std::string copy = dir.file("whole.so");
  write(copy, whole);
  EXPECT_EQ(elf_damage(copy), "");

  // Each class of cut: within the ELF header, within the program headers,
  // within a segment (on ARM the first header that reaches past a cut may
  // be the unwinding table's, not a loadable one), and only the section
  // headers at the end.
  const struct {
    std::size_t size;
    const char* part;
  } cuts[] = {
      {20, "ELF header"},
      {sizeof(Elf64_Ehdr) + 8, "program header table"},
      {4096, "segment (program header "},
      {10000, "segment (program header "},
      {whole.size() - 1, "section header table"},
  };
  for (const auto& c : cuts) {
    const std::string path = dir.file("cut-" + std::to_string(c.size) + ".so");
    write(path, whole.substr(0, c.size));
    const std::string damage = elf_damage(path);
    EXPECT_THAT(damage, StartsWith("damaged or cut short: ")) << c.size;
    EXPECT_THAT(damage, HasSubstr(c.part)) << c.size << ": " << damage;
  }
  // Every size a page apart, as a copy cut by a full disk would be.
  for (std::size_t size = 4096; size < whole.size(); size += 4096) {
    const std::string path = dir.file("page.so");
    write(path, whole.substr(0, size));
    EXPECT_THAT(elf_damage(path), StartsWith("damaged or cut short: ")) << size;
  }
}

TEST(ElfCheck, WhatIsNoElfFileIsLeftToTheLoader) {
  vesk_test::TempDir dir;
  const struct {
    const char* name;
    std::string bytes;
  } files[] = {{"empty", ""}, {"text", "no library in here\n"}, {"short_magic", "\x7f" "EL"}};
  for (const auto& f : files) {
    write(dir.file(f.name), f.bytes);
    EXPECT_EQ(elf_damage(dir.file(f.name)), "") << f.name;
  }
  EXPECT_EQ(elf_damage(dir.path()), "");
  EXPECT_EQ(elf_damage(dir.file("missing")), "");
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  EXPECT_EQ(elf_damage(dir.file("fifo")), "");  // and does not wait for a writer
  write(dir.file("magic_only"), "\x7f" "ELF");
  EXPECT_THAT(elf_damage(dir.file("magic_only")), HasSubstr("shorter than its ELF header"));
}

// A file of one ELF header and one program header, whose loadable segment
// ends `beyond` bytes past the end of the file, in the class and byte order
// asked for.
template <typename Ehdr, typename Phdr>
std::string small_elf(unsigned char elf_class, bool big_endian, std::uint64_t beyond) {
  const auto put = [big_endian](auto value, unsigned char* at) {
    for (std::size_t i = 0; i < sizeof value; ++i) {
      const std::size_t shift = 8 * (big_endian ? sizeof value - 1 - i : i);
      at[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(value) >> shift);
    }
  };
  std::vector<unsigned char> bytes(sizeof(Ehdr) + sizeof(Phdr) + 64, 0);
  Ehdr header{};
  Phdr segment{};
  auto* h = bytes.data();
  std::memcpy(h, ELFMAG, SELFMAG);
  h[EI_CLASS] = elf_class;
  h[EI_DATA] = big_endian ? ELFDATA2MSB : ELFDATA2LSB;
  h[EI_VERSION] = EV_CURRENT;
  const auto at = [&](const auto& in, const auto& member) {
    return static_cast<std::size_t>(reinterpret_cast<const char*>(&member) -
                                    reinterpret_cast<const char*>(&in));
  };
  put(static_cast<decltype(header.e_type)>(ET_DYN), h + at(header, header.e_type));
  put(static_cast<decltype(header.e_phoff)>(sizeof(Ehdr)), h + at(header, header.e_phoff));
  put(static_cast<decltype(header.e_phentsize)>(sizeof(Phdr)), h + at(header, header.e_phentsize));
  put(static_cast<decltype(header.e_phnum)>(1), h + at(header, header.e_phnum));
  auto* p = h + sizeof(Ehdr);
  put(static_cast<decltype(segment.p_type)>(PT_LOAD), p + at(segment, segment.p_type));
  put(static_cast<decltype(segment.p_offset)>(0), p + at(segment, segment.p_offset));
  put(static_cast<decltype(segment.p_filesz)>(bytes.size() + beyond),
      p + at(segment, segment.p_filesz));
  return std::string(bytes.begin(), bytes.end());
}

TEST(ElfCheck, BothClassesAndByteOrdersAreRead) {
  vesk_test::TempDir dir;
  const struct {
    const char* name;
    std::string (*make)(unsigned char, bool, std::uint64_t);
    unsigned char elf_class;
    bool big_endian;
  } kinds[] = {
      {"elf32_little", small_elf<Elf32_Ehdr, Elf32_Phdr>, ELFCLASS32, false},
      {"elf32_big", small_elf<Elf32_Ehdr, Elf32_Phdr>, ELFCLASS32, true},
      {"elf64_little", small_elf<Elf64_Ehdr, Elf64_Phdr>, ELFCLASS64, false},
      {"elf64_big", small_elf<Elf64_Ehdr, Elf64_Phdr>, ELFCLASS64, true},
  };
  for (const auto& k : kinds) {
    const std::string path = dir.file(k.name);
    write(path, k.make(k.elf_class, k.big_endian, 0));
    EXPECT_EQ(elf_damage(path), "") << k.name;
    write(path, k.make(k.elf_class, k.big_endian, 1));
    EXPECT_THAT(elf_damage(path), HasSubstr("loadable segment (program header 0) ends at byte"))
        << k.name;
  }
}

}  // namespace
}  // namespace library_check
