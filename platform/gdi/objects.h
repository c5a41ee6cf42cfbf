#pragma once
// Graphic objects behind handles, as the drawing calls of the modules expect
// them: a handle names an object until DeleteObject; a deleted or unknown
// handle is simply not an object any more (GetObjectType gives 0).
#include <cstdint>
#include <memory>

namespace pellux {

// Object kinds, numbered as the original system numbers them.
enum GdiObjectType : uint32_t {
  otNone = 0,
  otPen = 1,
  otBrush = 2,
  otDc = 3,
  otPalette = 5,
  otFont = 6,
  otBitmap = 7,
  otMemoryDc = 10,
};

class TGdiObject {
public:
  virtual ~TGdiObject() = default;
  virtual GdiObjectType Type() const = 0;
  // False while the object may not go away (a bitmap selected into a device
  // context, a stock object); DeleteObject then fails and changes nothing.
  virtual bool Deletable() const { return true; }
};

// Handles are opaque pointers, never dereferenced; only the registry below
// owns the objects. Each kind has its own handle type, so a bitmap passed
// where a device context is expected does not compile. Any handle converts
// to HGDIOBJ; the way back is HandleCast, for the code that knows the kind.
struct GdiHandleTag {};
struct DcHandleTag : GdiHandleTag {};
struct BitmapHandleTag : GdiHandleTag {};
struct PaletteHandleTag : GdiHandleTag {};
using HGDIOBJ = GdiHandleTag*;
using HDC = DcHandleTag*;
using HBITMAP = BitmapHandleTag*;
using HPALETTE = PaletteHandleTag*;

template <class Handle>
Handle HandleCast(HGDIOBJ handle) {
  return static_cast<Handle>(handle);
}

// Takes ownership and returns the handle.
HGDIOBJ RegisterGdiObject(std::unique_ptr<TGdiObject> object);
// The object behind a live handle, or nullptr.
TGdiObject* LookupGdiObject(HGDIOBJ handle);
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
HGDIOBJ RegisterStockGdiObject(std::unique_ptr<TGdiObject> object);
uint32_t GetObjectType(HGDIOBJ handle);
// Number of live objects other than stock ones, for leak checks in tests.
size_t LiveGdiObjectCount();

}  // namespace pellux
