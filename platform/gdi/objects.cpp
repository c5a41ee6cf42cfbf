#include "platform/gdi/objects.h"

#include <mutex>
#include <unordered_map>

namespace pellux {

namespace {
struct Registry {
  std::mutex lock;
  std::unordered_map<HGDIOBJ, std::unique_ptr<TGdiObject>> objects;
  size_t stockCount = 0;
};
Registry& registry() {
  static Registry instance;
  return instance;
}
}  // namespace

HGDIOBJ RegisterGdiObject(std::unique_ptr<TGdiObject> object) {
  if (!object) return nullptr;
  auto& r = registry();
  std::lock_guard guard(r.lock);
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(object.get());
  r.objects.emplace(handle, std::move(object));
  return handle;
}

TGdiObject* LookupGdiObject(HGDIOBJ handle) {
  if (!handle) return nullptr;
  auto& r = registry();
  std::lock_guard guard(r.lock);
  auto it = r.objects.find(handle);
  return it == r.objects.end() ? nullptr : it->second.get();
}

namespace {
bool removeObject(HGDIOBJ handle, bool force) {
  std::unique_ptr<TGdiObject> doomed;
  {
    auto& r = registry();
    std::lock_guard guard(r.lock);
    auto it = r.objects.find(handle);
    if (it == r.objects.end()) return false;
    if (!force && !it->second->Deletable()) return false;
    doomed = std::move(it->second);
    r.objects.erase(it);
  }
  return true;  // destroyed outside the lock
}
}  // namespace

bool DeleteObject(HGDIOBJ handle) { return removeObject(handle, false); }

bool DestroyGdiObject(HGDIOBJ handle) { return removeObject(handle, true); }

HGDIOBJ RegisterStockGdiObject(std::unique_ptr<TGdiObject> object) {
  if (!object) return nullptr;
  auto& r = registry();
  std::lock_guard guard(r.lock);
  HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(object.get());
  r.objects.emplace(handle, std::move(object));
  ++r.stockCount;
  return handle;
}

uint32_t GetObjectType(HGDIOBJ handle) {
  TGdiObject* object = LookupGdiObject(handle);
  return object ? object->Type() : otNone;
}

size_t LiveGdiObjectCount() {
  auto& r = registry();
  std::lock_guard guard(r.lock);
  // The difference holds because stock objects stay in the map once registered.
  return r.objects.size() - r.stockCount;
}

}  // namespace pellux
