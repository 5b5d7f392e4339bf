/*
 * Checks that every byte range an ELF file's headers claim lies inside the file, and returns a
 * text for the first that does not. elf_damage opens the file, takes its size once, reads the
 * identification bytes and from them picks the header structures and whether fields need byte
 * swapping. damage_of then walks the program headers and, if there are any, the section headers,
 * testing each range with within before it relies on it. An empty text means either that no damage
 * was found or that the file is not one this check judges.
 */
#include "library_check/elf_check.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace library_check {
namespace {

// The file, read at offsets; closed when it goes.
class File {
 public:
  explicit File(const std::string& path) {
    // O_NONBLOCK: a FIFO is not waited for here; it is no regular file and
    // is left to dlopen.
    do {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd_ < 0 && errno == EINTR);
  }
  ~File() {
    if (fd_ >= 0) ::close(fd_);
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // The size of a regular file, else nothing.
  std::optional<std::uint64_t> regular_size() const {
    struct stat st {};
    // A failed open shows up here, as the constructor reports nothing; callers must get a size
    // before they call read_at.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
  }

  // All of `length` bytes at `offset`, or false.
  bool read_at(std::uint64_t offset, void* to, std::size_t length) const {
    auto* bytes = static_cast<unsigned char*>(to);
    while (length > 0) {
      const ssize_t n = ::pread(fd_, bytes, length, static_cast<off_t>(offset));
      if (n < 0 && errno == EINTR) continue;
      // Zero means end of file, so a file that shrank after its size was taken gives false instead
      // of looping forever.
      if (n <= 0) return false;
      bytes += n;
      length -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return true;
  }

 private:
  int fd_ = -1;
};

// A field in the file's byte order.
template <typename T>
T field(T value, bool swapped) {
  // T is deduced from the header field, so the same call serves the 2-, 4- and 8-byte fields of
  // both ELF classes.
  if (!swapped) return value;
  if constexpr (sizeof(T) == 2) return static_cast<T>(__builtin_bswap16(value));
  if constexpr (sizeof(T) == 4) return static_cast<T>(__builtin_bswap32(value));
  if constexpr (sizeof(T) == 8) return static_cast<T>(__builtin_bswap64(value));
  return value;
}

const char* segment_kind(std::uint32_t type) {
  switch (type) {
    case PT_LOAD: return "loadable segment";
    case PT_DYNAMIC: return "dynamic section";
    case PT_INTERP: return "interpreter name";
    case PT_NOTE: return "note segment";
    default: return "segment";
  }
}

// Whether [offset, offset + length) lies within `size` bytes, without
// overflow.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // Subtracting after the first test cannot wrap, whereas offset + length could. With offset 100,
  // length 50 and size 120, only 20 bytes remain, so the range is refused.
  return offset <= size && length <= size - offset;
}

std::string cut(const std::string& what, std::uint64_t offset, std::uint64_t length,
                std::uint64_t size) {
  // The unsigned sum wraps when the range ends past the 64-bit limit; an end below offset reveals
  // that, and the text then gives no false byte number.
  const std::uint64_t end = offset + length;
  return "damaged or cut short: its " + what + " ends at byte " +
         (end < offset ? std::string("beyond 2^64") : std::to_string(end)) + ", but the file has " +
         std::to_string(size) + " bytes";
}

// Ehdr, Phdr and Shdr are those of one ELF class.
template <typename Ehdr, typename Phdr, typename Shdr>
std::string damage_of(const File& file, std::uint64_t size, bool swapped) {
  Ehdr header{};
  if (!within(0, sizeof header, size) || !file.read_at(0, &header, sizeof header)) {
    return "damaged or cut short: " + std::to_string(size) + " bytes, shorter than its ELF header";
  }
  // Fields are widened to 64 bits, so the range arithmetic is the same for 32-bit files.
  const std::uint64_t phoff = field(header.e_phoff, swapped);
  const std::uint16_t phnum = field(header.e_phnum, swapped);
  const std::uint16_t phentsize = field(header.e_phentsize, swapped);
  // The loop below steps by sizeof(Phdr), so any other entry size would make it read entries at
  // the wrong places. With no entries the size does not matter.
  if (phnum > 0 && phentsize != sizeof(Phdr)) {
    return "damaged: program headers of " + std::to_string(phentsize) + " bytes, not " +
           std::to_string(sizeof(Phdr));
  }
  // A 16-bit count times a small structure size cannot overflow 64 bits.
  if (!within(phoff, std::uint64_t{phnum} * sizeof(Phdr), size)) {
    return cut("program header table", phoff, std::uint64_t{phnum} * sizeof(Phdr), size);
  }
  for (std::uint16_t i = 0; i < phnum; ++i) {
    Phdr segment{};
    if (!file.read_at(phoff + std::uint64_t{i} * sizeof(Phdr), &segment, sizeof segment)) {
      return "cannot read program header " + std::to_string(i);
    }
    const std::uint32_t type = field(segment.p_type, swapped);
    const std::uint64_t offset = field(segment.p_offset, swapped);
    const std::uint64_t length = field(segment.p_filesz, swapped);
    // An empty segment takes no bytes from the file, so its offset is not judged.
    if (length > 0 && !within(offset, length, size)) {
      return cut(std::string(segment_kind(type)) + " (program header " + std::to_string(i) + ")",
                 offset, length, size);
    }
  }
  // The section headers come last in a library as linkers write it, so a
  // cut of any length shows here first; the loader itself does not read them.
  const std::uint64_t shoff = field(header.e_shoff, swapped);
  // A zero offset means there is no section header table, as in a library stripped of it; the
  // segments alone then decide.
  if (shoff == 0) return {};
  const std::uint16_t shentsize = field(header.e_shentsize, swapped);
  std::uint64_t shnum = field(header.e_shnum, swapped);
  if (shentsize != sizeof(Shdr)) {
    return "damaged: section headers of " + std::to_string(shentsize) + " bytes, not " +
           std::to_string(sizeof(Shdr));
  }
  // The first entry is read before the count is settled, because the count may have to come from
  // it.
  Shdr first{};
  if (!within(shoff, sizeof(Shdr), size) || !file.read_at(shoff, &first, sizeof first)) {
    return cut("section header table", shoff, sizeof(Shdr), size);
  }
  // With 0x10000 sections or more the count is the first entry's size.
  if (shnum == 0) shnum = field(first.sh_size, swapped);
  // The division bounds shnum first, so the product passed to within cannot wrap. A 6400-byte file
  // has room for at most 100 entries of 64 bytes.
  if (shnum > size / sizeof(Shdr) || !within(shoff, shnum * sizeof(Shdr), size)) {
    return cut("section header table", shoff, shnum * sizeof(Shdr), size);
  }
  for (std::uint64_t i = 0; i < shnum; ++i) {
    Shdr section{};
    if (!file.read_at(shoff + i * sizeof(Shdr), &section, sizeof section)) {
      return "cannot read section header " + std::to_string(i);
    }
    // Such a section, .bss for example, has a size in memory but occupies no bytes in the file, so
    // its range may properly reach past the end.
    if (field(section.sh_type, swapped) == SHT_NOBITS) continue;
    const std::uint64_t offset = field(section.sh_offset, swapped);
    const std::uint64_t length = field(section.sh_size, swapped);
    if (length > 0 && !within(offset, length, size)) {
      return cut("section " + std::to_string(i), offset, length, size);
    }
  }
  return {};
}

bool little_endian_host() {
  const std::uint16_t one = 1;
  unsigned char first = 0;
  std::memcpy(&first, &one, 1);
  return first == 1;
}

}  // namespace

std::string elf_damage(const std::string& path) {
  const File file(path);
  const std::optional<std::uint64_t> size = file.regular_size();
  if (!size) return {};
  unsigned char ident[EI_NIDENT] = {};
  // Only the magic is read at first: a 10-byte file that starts with it is reported as cut short,
  // while one that does not is passed over as no ELF file.
  if (*size < SELFMAG || !file.read_at(0, ident, SELFMAG) ||
      std::memcmp(ident, ELFMAG, SELFMAG) != 0) {
    return {};
  }
  if (*size < EI_NIDENT || !file.read_at(0, ident, EI_NIDENT)) {
    return "damaged or cut short: " + std::to_string(*size) + " bytes, shorter than its ELF header";
  }
  const unsigned char data = ident[EI_DATA];
  if (data != ELFDATA2LSB && data != ELFDATA2MSB) return {};
  // Swapping is needed when the file's order differs from the host's: a big-endian file on a
  // little-endian host gives false != true, so true.
  const bool swapped = (data == ELFDATA2LSB) != little_endian_host();
  switch (ident[EI_CLASS]) {
    case ELFCLASS32:
      return damage_of<Elf32_Ehdr, Elf32_Phdr, Elf32_Shdr>(file, *size, swapped);
    case ELFCLASS64:
      return damage_of<Elf64_Ehdr, Elf64_Phdr, Elf64_Shdr>(file, *size, swapped);
    default:
      return {};
  }
}

}  // namespace library_check
