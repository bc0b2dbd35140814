/*
 * Converts a resource icon to a Qt image and saves it as PNG, whatever the path's extension.
 */
#include "iconfile.h"

#include "qticon.h"

bool QtWriteIconPng(const RESICONIMAGE& image, const char* path) {
  return QtImageFromIcon(image).save(path, "PNG");
}
