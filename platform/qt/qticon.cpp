/*
 * Copies the palette images of an icon resource pixel by pixel into Qt images and gathers all
 * images of one resource in a single QIcon.
 */
#include "platform/qt/qticon.h"

#include <QPixmap>

QImage QtImageFromIcon(const RESICONIMAGE& image) {
  QImage out(image.cx, image.cy, QImage::Format_ARGB32);
  for (int y = 0; y < image.cy; y++)
    for (int x = 0; x < image.cx; x++) {
      size_t at = size_t(y) * image.cx + x;
      BYTE index = image.pixels ? image.pixels[at] : 0;
      bool clear = image.mask && image.mask[at];
      // An index past the palette gives 0, opaque black below: index 20 of 16 colours becomes
      // 0xFF000000.
      QRgb colour = index < image.cColors && image.palette ? image.palette[index] : 0;
      out.setPixel(x, y, clear ? qRgba(0, 0, 0, 0) : (0xFF000000u | colour));
    }
  return out;
}

QIcon QtIconFromResource(HMODULE hmod, ULONG id) {
  QIcon icon;
  const RESICON* res = id ? ResFindIcon(hmod, id) : nullptr;
  if (!res) return icon;
  for (ULONG i = 0; i < res->cImages; i++)
    icon.addPixmap(QPixmap::fromImage(QtImageFromIcon(res->images[i])));
  return icon;
}
