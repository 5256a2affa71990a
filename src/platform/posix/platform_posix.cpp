// POSIX implementation of the platform layer.
#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <utility>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/dual_string.h"

namespace lxniccfg::platform {

// stat follows symbolic links, so a link whose target is missing also gives ENOENT and counts as
// NotFound. Any other errno, such as EACCES or ENOTDIR, gives OtherError.
PathState probePath(const std::string &path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return PathState::Exists;
    return errno == ENOENT ? PathState::NotFound : PathState::OtherError;
}

std::string urlPath(const std::string &path) {
    // An absolute path comes back unchanged. A relative one is joined to the current directory as
    // text, so "." and ".." stay in it.
    if (!path.empty() && path[0] == '/') return path;
    std::string cwd;
    std::size_t size = 256;
    // The buffer starts at 256 bytes and doubles for as long as getcwd reports ERANGE. Any other
    // failure hands the path back still relative.
    for (;;) {
        cwd.resize(size);
        if (::getcwd(cwd.data(), cwd.size())) break;
        if (errno != ERANGE) return path;
        size *= 2;
    }
    // getcwd writes a NUL-terminated string that may be shorter than the buffer, so the string is
    // cut to it.
    cwd.resize(std::strlen(cwd.c_str()));
    // The root "/" already ends in a slash. For example, "/home/u" and "a.xml" give
    // "/home/u/a.xml".
    if (cwd.empty() || cwd.back() != '/') cwd.push_back('/');
    return cwd + path;
}

InputFile::~InputFile() { close(); }

// The source is left holding -1, so its destructor closes nothing.
InputFile::InputFile(InputFile &&other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

InputFile &InputFile::operator=(InputFile &&other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed first, so it is not leaked.
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::string &path) {
    close();
    if (path.empty()) return false;
    // The open is retried while a signal interrupts it.
    do {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) return false;
    struct stat st;
    // A directory can be opened read-only here, but reading it fails, so it is refused. fstat on
    // the descriptor checks the very object that was opened.
    if (::fstat(fd_, &st) != 0 || S_ISDIR(st.st_mode)) {
        close();
        return false;
    }
    return true;
}

long InputFile::read(void *buffer, std::size_t size) {
    if (fd_ < 0) return -1;
    for (;;) {
        // Interrupted reads are retried. Otherwise the count is returned as it is: 0 at the end,
        // -1 on any other error.
        ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0) return static_cast<long>(n);
        if (errno != EINTR) return -1;
    }
}

std::uint64_t InputFile::sizeHint() const {
    struct stat st;
    // Pipes, devices and other non-regular files give 0.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

// Fails on a descriptor that cannot seek, such as a pipe.
bool InputFile::seekToStart() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) == 0; }

bool InputFile::close() {
    if (fd_ < 0) return true;
    int rc = ::close(fd_);
    // The descriptor is forgotten even when close reports an error, so a second call returns true.
    fd_ = -1;
    return rc == 0;
}

AtomicOutputFile::~AtomicOutputFile() { discard(); }

void AtomicOutputFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // Only the temporary file is removed; the target keeps whatever it held.
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
}

bool AtomicOutputFile::open(const std::string &path, Mode mode) {
    discard();
    mode_ = mode;  // POSIX stores line feeds as they are in both modes
    failed_ = false;
    if (path.empty()) return false;
    struct stat st;
    // stat follows links, so a link to a writable regular file passes. The rename in commit then
    // replaces the link itself, not its target.
    const bool replacing = ::stat(path.c_str(), &st) == 0;
    if (replacing) {
        // Only a regular file that we may write is replaced.
        if (!S_ISREG(st.st_mode) || ::access(path.c_str(), W_OK) != 0) return false;
        // A file without any write permission is read-only for every user,
        // including one whose privileges would let access() pass.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return false;
    }
    target_ = path;
    // The temporary file is created as any new file is (0666 less the
    // umask, which is never changed: that would race with other threads);
    // a file it replaces keeps its permissions.
    static std::atomic<unsigned> counter{0};
    // Names look like "a.xml.tmp4211.0". O_EXCL fails with EEXIST when a name is taken, and the
    // next counter value is tried. Up to 100 names are tried; any other error ends the search.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        std::string name = path + ".tmp" + std::to_string(::getpid()) + "." +
                           std::to_string(counter.fetch_add(1, std::memory_order_relaxed));
        fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ >= 0) temp_ = std::move(name);
        else if (errno != EEXIST) return false;
    }
    if (fd_ < 0) return false;
    // Only the permission bits are copied, and the result of fchmod is not checked.
    if (replacing) ::fchmod(fd_, st.st_mode & 0777);
    return true;
}

bool AtomicOutputFile::write(std::string_view bytes) {
    // After one failed write, every later write and the commit return false.
    if (fd_ < 0 || failed_) return false;
    while (!bytes.empty()) {
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            failed_ = true;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool AtomicOutputFile::commit() {
    if (fd_ < 0) return false;
    // fsync comes before the rename, so the new bytes are on disk before the path names them.
    bool ok = !failed_ && ::fsync(fd_) == 0;
    // close is evaluated before ok, so the descriptor is closed even after an earlier failure.
    ok = (::close(fd_) == 0) && ok;
    fd_ = -1;
    if (ok && ::rename(temp_.c_str(), target_.c_str()) == 0) {
        temp_.clear();
        return true;
    }
    discard();
    return false;
}

PresentZeroedPages::PresentZeroedPages(std::size_t bytes) {
    // Anonymous mappings are zero-filled. A size of 0 makes mmap fail, which leaves data()
    // nullptr.
    void *pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (pages == MAP_FAILED) return;
    data_ = pages;
    bytes_ = bytes;
}

void PresentZeroedPages::release() {
    // munmap is given the same length that was mapped.
    if (data_) ::munmap(data_, bytes_);
    data_ = nullptr;
    bytes_ = 0;
}

namespace {

// The names are tried in order of precedence, and a variable set to an empty string counts as
// unset.
const char *firstNonEmpty(std::initializer_list<const char *> names) {
    for (const char *name : names) {
        const char *value = std::getenv(name);
        if (value && *value) return value;
    }
    return nullptr;
}

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

unsigned oemCodePage() {
    // For example, "ja_JP.SJIS" gives the codeset "sjis" and so 932. "C" has no dot and gives 0.
    const char *locale = firstNonEmpty({"LC_ALL", "LC_CTYPE", "LANG"});
    if (!locale) return 0;
    std::string text(locale);
    std::size_t dot = text.find('.');
    if (dot == std::string::npos) return 0;
    std::string codeset = text.substr(dot + 1);
    // A modifier after '@' is dropped before comparing, so "ja_JP.SJIS@x" still matches.
    codeset = lowerAscii(codeset.substr(0, codeset.find('@')));
    for (const char *name : {"sjis", "shift_jis", "shift-jis", "cp932", "windows-31j"})
        if (codeset == name) return 932;
    return 0;
}

bool japaneseMessages() {
    const char *locale = firstNonEmpty({"LC_ALL", "LC_MESSAGES", "LANG"});
    // "ja_JP.UTF-8" gives true; "C" or "en_US.UTF-8" gives false.
    return locale && std::strncmp(locale, "ja", 2) == 0;
}

std::optional<std::string> resourceString(unsigned) { return std::nullopt; }

std::string messageTextFromUtf8(std::string_view utf8) { return std::string(utf8); }

std::u16string wideFromMessageText(std::string_view text) { return fromUtf8(text); }

// Characters are cut at UTF-8 boundaries. For example, with "aé" (61 C3 A9) and maxBytes 2,
// text[2] is the continuation byte A9, so the cut steps back to 1.
std::size_t messageTextCut(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    std::size_t cut = maxBytes;
    // Step back over continuation bytes to the start of the character that
    // would be split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut;
}

std::optional<std::string> utilityVersion() {
    const char *version = std::getenv("LXNICUI_VERSION");
    if (!version || !*version) return std::nullopt;
    return std::string(version);
}

std::optional<long> managementMode() {
    const char *root = std::getenv("LXNICCFG_REGISTRY_ROOT");
    // An environment variable can move the tree that stands in for the registry.
    std::string path = (root && *root) ? root : "/etc/lxniccfg/registry";
    path += "/Software/Veltrane/VLTTEAM/ManagementMode";
    InputFile file;
    if (!file.open(path)) return std::nullopt;
    char buffer[64];
    // At most 63 bytes are read, leaving room for the terminating NUL that strtol needs.
    long n = file.read(buffer, sizeof buffer - 1);
    if (n <= 0) return std::nullopt;
    buffer[n] = '\0';
    char *end = nullptr;
    errno = 0;
    long value = std::strtol(buffer, &end, 10);
    // strtol skips leading white space. For example, "2\n" gives 2, "2x" gives nothing, and a
    // number outside the range of long sets ERANGE and gives nothing.
    if (end == buffer || errno != 0) return std::nullopt;
    while (*end == ' ' || *end == '\t' || *end == '\r' || *end == '\n') ++end;
    if (*end != '\0') return std::nullopt;
    return value;
}

}  // namespace lxniccfg::platform
