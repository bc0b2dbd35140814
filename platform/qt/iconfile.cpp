/*
 * Turns an icon image into a Qt image saved as PNG.
 */
#include "platform/qt/iconfile.h"

#include "platform/qt/qticon.h"

bool QtWriteIconPng(const RESICONIMAGE& image, const char* path) {
  return QtImageFromIcon(image).save(path, "PNG");
}
