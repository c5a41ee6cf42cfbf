// A subfolder of the user's temporary folder with a random name and an
// access list for the user alone; files created new, never opened if there.
// The running marker is a file held open without delete sharing for the
// folder's life: the system closes it when the process ends, however it
// ends, and only then can it be deleted.
#include "platform/win32/windows_api.h"

#include <aclapi.h>

#include <memory>
#include <random>
#include <vector>

#include "platform/core/errors.h"
#include "platform/os/temp_folder.h"
#include "platform/win32/wide_text.h"

namespace pellux {

namespace {

// A folder only the current user can reach, whatever the parent allows:
// a protected access list with one entry, inherited by its files.
class TOwnerOnlySecurity {
public:
  TOwnerOnlySecurity() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    bool gotUser = size > 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    ::CloseHandle(token);
    if (!gotUser) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      return;
    attributes_.nLength = sizeof attributes_;
    attributes_.lpSecurityDescriptor = &descriptor_;
    attributes_.bInheritHandle = FALSE;
    ready_ = true;
  }
  SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }

private:
  std::vector<unsigned char> user_;
  std::vector<unsigned char> acl_;
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
  bool ready_ = false;
};

// Each of four 32-bit draws gives eight hex digits, lowest four bits first: 0x1234ABCD becomes
// dcba4321. The name is the prefix and 32 digits.
std::wstring RandomName() {
  std::random_device source;
  static const wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring name = L"pellux-";
  for (int i = 0; i < 4; ++i) {
    uint32_t bits = source();
    for (int j = 0; j < 8; ++j, bits >>= 4) name += kDigits[bits & 15];
  }
  return name;
}

// The colon is refused with the slashes because on Windows it marks a drive or a named stream.
bool HasPathSeparator(const std::string& name) { return name.find_first_of("/\\:") != std::string::npos; }

std::wstring temporaryRoot() {
  wchar_t base[MAX_PATH + 2] = {};
  DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
  if (n == 0 || n > MAX_PATH + 1) return {};
  std::wstring root(base, n);
  if (root.back() != L'\\' && root.back() != L'/') root += L'\\';
  return root;
}

// A handle owned by this object.
class THandle {
public:
  explicit THandle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~THandle() {
    if (Valid()) ::CloseHandle(handle_);
  }
  THandle(const THandle&) = delete;
  THandle& operator=(const THandle&) = delete;
  HANDLE Get() const { return handle_; }
  bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

private:
  HANDLE handle_;
};

// The user this process runs as.
class TCurrentUser {
public:
  TCurrentUser() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user_.resize(size);
    if (size == 0 || !::GetTokenInformation(token, TokenUser, user_.data(), size, &size)) user_.clear();
    ::CloseHandle(token);
  }
  bool Owns(HANDLE object) const {
    if (user_.empty()) return false;
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
      return false;
    bool same = owner && ::EqualSid(owner, reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid);
    ::LocalFree(descriptor);
    return same;
  }

private:
  std::vector<unsigned char> user_;
};

void deleteEntries(const std::wstring& folder) {  // folder ends with a separator
  WIN32_FIND_DATAW entry{};
  HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return;
  std::vector<std::wstring> names;
  do {
    std::wstring n = entry.cFileName;
    if (n != L"." && n != L"..") names.push_back(n);
  } while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  for (const auto& n : names) ::DeleteFileW((folder + n).c_str());
}

// One folder under the root, when it is ours, no link, and carries a marker
// that can be deleted (its program is gone): emptied. The folder is held
// open without delete sharing meanwhile, so its name keeps leading to it.
bool emptyIfStale(const std::wstring& folder, const TCurrentUser& user) {
  THandle held(::CreateFileW(folder.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                             nullptr));
  if (!held.Valid()) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(held.Get(), &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  if (!user.Owns(held.Get())) return false;
  const std::wstring marker = folder + L"\\" + win32::WideFromUtf8(TPrivateTempDir::kMarkerName);
  const DWORD markerAttributes = ::GetFileAttributesW(marker.c_str());
  if (markerAttributes == INVALID_FILE_ATTRIBUTES ||
      (markerAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
    return false;
  if (!::DeleteFileW(marker.c_str())) return false;  // held open: its program runs
  deleteEntries(folder + L"\\");
  return true;
}

bool removeIfStale(const std::wstring& root, const WIN32_FIND_DATAW& found, const TCurrentUser& user) {
  if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
    return false;
  const std::wstring folder = root + found.cFileName;
  return emptyIfStale(folder, user) && ::RemoveDirectoryW(folder.c_str()) != 0;
}

}  // namespace

class TRunningMarker {
public:
  // Made new inside the folder and held open; Valid() false when that failed.
  explicit TRunningMarker(const std::wstring& folder)
      : file_(::CreateFileW((folder + win32::WideFromUtf8(TPrivateTempDir::kMarkerName)).c_str(),
                            GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  bool Valid() const { return file_.Valid(); }

private:
  THandle file_;
};

TPrivateTempDir::TPrivateTempDir() = default;

TPrivateTempDir::~TPrivateTempDir() { Remove(); }

const std::string& TPrivateTempDir::Path() {
  if (!path_.empty() || failed_) return path_;
  const std::wstring root = temporaryRoot();
  if (root.empty()) {
    failed_ = true;
    return path_;
  }
  TOwnerOnlySecurity security;
  if (!security.Attributes()) {
    failed_ = true;
    return path_;
  }
  // A new name until one is free: an existing folder is never taken over.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring folder = root + RandomName();
    if (::CreateDirectoryW(folder.c_str(), security.Attributes())) {
      path_ = win32::Utf8FromWide(folder) + "\\";
      // Without a marker the folder still serves; only a crash would leave it.
      auto marker = std::make_unique<TRunningMarker>(folder + L"\\");
      if (marker->Valid()) marker_ = std::move(marker);
      return path_;
    }
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  failed_ = true;
  return path_;
}

std::string TPrivateTempDir::WriteFile(const std::string& name, const void* data, size_t size) {
  const std::string& folder = Path();
  if (folder.empty() || name.empty() || HasPathSeparator(name) ||
      ::lstrcmpiW(win32::WideFromUtf8(name).c_str(), win32::WideFromUtf8(kMarkerName).c_str()) == 0)
    throw EFCreateError(FormatText(SFCreateError, name));
  std::string path = folder + name;
  std::wstring widePath = win32::WideFromUtf8(path);
  ::DeleteFileW(widePath.c_str());  // our own folder: only our own earlier file can be there
  HANDLE file = ::CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw EFCreateError(FormatText(SFCreateError, path));
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    DWORD chunk = static_cast<DWORD>(size - done > (1u << 30) ? (1u << 30) : size - done);
    DWORD n = 0;
    if (!::WriteFile(file, bytes + done, chunk, &n, nullptr) || n == 0) {
      ok = false;
      break;
    }
    done += n;
  }
  if (!::CloseHandle(file)) ok = false;
  if (!ok) throw EWriteError(SWriteError);
  return path;
}

bool TPrivateTempDir::RemoveFile(const std::string& path) {
  return ::DeleteFileW(win32::WideFromUtf8(path).c_str()) != 0;
}

void TPrivateTempDir::Remove() {
  if (path_.empty()) return;
  std::wstring folder = win32::WideFromUtf8(path_);  // ends with a separator
  marker_.reset();  // closed first: an open marker cannot be deleted
  deleteEntries(folder);
  folder.pop_back();
  ::RemoveDirectoryW(folder.c_str());
  path_.clear();
}

int TPrivateTempDir::RemoveStaleFolders() {
  const std::wstring root = temporaryRoot();
  if (root.empty()) return 0;
  const TCurrentUser user;
  WIN32_FIND_DATAW entry{};
  HANDLE search = ::FindFirstFileW((root + L"pellux-*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return 0;
  std::vector<WIN32_FIND_DATAW> found;
  do found.push_back(entry);
  while (::FindNextFileW(search, &entry));
  ::FindClose(search);
  int removed = 0;
  for (const auto& folder : found)
    if (removeIfStale(root, folder, user)) ++removed;
  return removed;
}

}  // namespace pellux
