#pragma once
// Graphic objects behind handles, as the drawing calls of the modules expect
// them: a handle names an object until DeleteObject; a deleted or unknown
// handle is simply not an object any more (GetObjectType gives 0).
#include <cstdint>
#include <memory>

namespace pellux {

// Object kinds, numbered as the original system numbers them.
enum GdiObjectType : uint32_t {
  OBJ_NONE = 0,
  OBJ_PEN = 1,
  OBJ_BRUSH = 2,
  OBJ_DC = 3,
  OBJ_PAL = 5,
  OBJ_FONT = 6,
  OBJ_BITMAP = 7,
  OBJ_MEMDC = 10,
};

class GdiObject {
public:
  virtual ~GdiObject() = default;
  virtual GdiObjectType Type() const = 0;
  // False while the object may not go away (a bitmap selected into a device
  // context, a stock object); DeleteObject then fails and changes nothing.
  virtual bool Deletable() const { return true; }
};

// Handles are opaque pointers; only the registry below owns the objects.
using HGDIOBJ = GdiObject*;

// Takes ownership and returns the handle.
HGDIOBJ RegisterGdiObject(std::unique_ptr<GdiObject> object);
// The object behind a live handle, or nullptr.
GdiObject* LookupGdiObject(HGDIOBJ handle);
// Typed lookup; nullptr when the handle is dead or of another kind.
template <class T>
T* LookupGdiObjectAs(HGDIOBJ handle) {
  return dynamic_cast<T*>(LookupGdiObject(handle));
}
bool DeleteObject(HGDIOBJ handle);
// Deletes whatever Deletable() says; for the owner of the object kind only
// (DeleteDC, for example).
bool DestroyGdiObject(HGDIOBJ handle);
// Stock objects live for the whole process, cannot be deleted and are not
// counted by LiveGdiObjectCount.
HGDIOBJ RegisterStockGdiObject(std::unique_ptr<GdiObject> object);
uint32_t GetObjectType(HGDIOBJ handle);
// Number of live objects other than stock ones, for leak checks in tests.
size_t LiveGdiObjectCount();

}  // namespace pellux
