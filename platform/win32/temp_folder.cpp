// A subfolder of the user's temporary folder with a random name and an
// access list for the user alone; files created new, never opened if there.
#include "platform/win32/windows_api.h"

#include <random>
#include <vector>

#include "platform/core/errors.h"
#include "platform/os/temp_folder.h"
#include "platform/win32/wide_text.h"

namespace pellux {

namespace {

// A folder only the current user can reach, whatever the parent allows:
// a protected access list with one entry, inherited by its files.
class OwnerOnlySecurity {
public:
  // A step that fails returns with ready_ still false, so Attributes() gives null and Path() makes
  // no folder at all rather than one with the parent's access rights.
  OwnerOnlySecurity() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
    DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The call before this one has no buffer and only reports the size needed. The SID that
    // User.Sid points to lies in this same buffer, so user_ must not change while sid is in use.
    user_.resize(size);
    bool gotUser = size > 0 && ::GetTokenInformation(token, TokenUser, user_.data(), size, &size);
    ::CloseHandle(token);
    if (!gotUser) return;
    PSID sid = reinterpret_cast<TOKEN_USER*>(user_.data())->User.Sid;
    // ACCESS_ALLOWED_ACE already contains the first 4 bytes of the SID, so this is slightly more
    // than enough: 8 + 12 + 28 = 48 bytes for a 28-byte SID.
    acl_.resize(sizeof(ACL) + sizeof(ACCESS_ALLOWED_ACE) + ::GetLengthSid(sid));
    auto* acl = reinterpret_cast<ACL*>(acl_.data());
    if (!::InitializeAcl(acl, static_cast<DWORD>(acl_.size()), ACL_REVISION) ||
        !::AddAccessAllowedAceEx(acl, ACL_REVISION, OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE, FILE_ALL_ACCESS, sid) ||
        !::InitializeSecurityDescriptor(&descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
        !::SetSecurityDescriptorDacl(&descriptor_, TRUE, acl, FALSE) ||
        !::SetSecurityDescriptorControl(&descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED))
      return;
    attributes_.nLength = sizeof attributes_;
    // The attributes point to descriptor_, which points into acl_, so the object must stay in
    // place and alive until the folder is created.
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

}  // namespace

TPrivateTempDir::~TPrivateTempDir() { Remove(); }

// The folder is made on the first call and its path, ending with a backslash, is kept. After a
// failure failed_ makes later calls return the empty path without another try; after Remove() a
// new call makes a new folder.
const std::string& TPrivateTempDir::Path() {
  if (!path_.empty() || failed_) return path_;
  wchar_t base[MAX_PATH + 2] = {};
  DWORD n = ::GetTempPathW(MAX_PATH + 1, base);
  // A result beyond the buffer's length is the size needed, not the length of a path written
  // there.
  if (n == 0 || n > MAX_PATH + 1) {
    failed_ = true;
    return path_;
  }
  std::wstring root(base, n);
  if (root.back() != L'\\' && root.back() != L'/') root += L'\\';
  OwnerOnlySecurity security;
  if (!security.Attributes()) {
    failed_ = true;
    return path_;
  }
  // A new name until one is free: an existing folder is never taken over.
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::wstring folder = root + RandomName();
    if (::CreateDirectoryW(folder.c_str(), security.Attributes())) {
      path_ = win32::Utf8FromWide(folder) + "\\";
      return path_;
    }
    // Only a name already taken is worth another draw; an error such as a missing parent would
    // just repeat.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  failed_ = true;
  return path_;
}

std::string TPrivateTempDir::WriteFile(const std::string& name, const void* data, size_t size) {
  const std::string& folder = Path();
  if (folder.empty() || name.empty() || HasPathSeparator(name))
    throw EFCreateError(FormatText(SFCreateError, name));
  std::string path = folder + name;
  std::wstring widePath = win32::WideFromUtf8(path);
  ::DeleteFileW(widePath.c_str());  // our own folder: only our own earlier file can be there
  // CREATE_NEW fails if the name is still taken, as when the delete above could not remove a file
  // in use. Share mode 0 lets nobody else open the file until it is closed.
  HANDLE file = ::CreateFileW(widePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw EFCreateError(FormatText(SFCreateError, path));
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t done = 0;
  bool ok = true;
  while (done < size) {
    DWORD chunk = static_cast<DWORD>(size - done > (1u << 30) ? (1u << 30) : size - done);
    DWORD n = 0;
    // A short write only moves done forward and the loop goes on; a write that succeeds with 0
    // bytes would repeat forever, so it counts as a failure.
    if (!::WriteFile(file, bytes + done, chunk, &n, nullptr) || n == 0) {
      ok = false;
      break;
    }
    done += n;
  }
  // The handle is closed before the throw below, so a failed write leaves none open.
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
  WIN32_FIND_DATAW entry{};
  HANDLE search = ::FindFirstFileW((folder + L"*").c_str(), &entry);
  if (search != INVALID_HANDLE_VALUE) {
    // The names are gathered first, so the search is closed before anything is deleted; an open
    // search can keep the folder from going.
    std::vector<std::wstring> names;
    do {
      std::wstring n = entry.cFileName;
      if (n != L"." && n != L"..") names.push_back(n);
    } while (::FindNextFileW(search, &entry));
    ::FindClose(search);
    for (const auto& n : names) ::DeleteFileW((folder + n).c_str());
  }
  // RemoveDirectoryW takes only an empty folder, so one with a subfolder or a file in use stays on
  // disk.
  folder.pop_back();
  ::RemoveDirectoryW(folder.c_str());
  path_.clear();
}

}  // namespace pellux
