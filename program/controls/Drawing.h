// Pixel-exact drawing for the custom controls. The controls fix their pictures column by column,
// in the rectangle convention of left and top included, right and bottom excluded; these helpers
// keep wxWidgets' anti-aliased drawing (cairo on GTK) from spreading a line over two columns.
#pragma once

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dcmemory.h>

#include <wx/image.h>

namespace controls {

// A memory surface over bitmap with anti-aliasing off.
void PrepareSurface(wxMemoryDC& dc);
// Fills the rectangle [left, right) x [top, bottom).
void FillBox(wxDC& dc, int left, int top, int right, int bottom, const wxColour& colour);
// The outline of [left, right) x [top, bottom) one pixel wide, and its inside filled with fill
// unless fill is null.
void FrameBox(wxDC& dc, int left, int top, int right, int bottom, const wxColour& pen,
              const wxColour* fill = nullptr);
// The dotted focus rectangle: every second pixel of the image's outline inverted.
void InvertDotted(wxImage& image);
// Inverts the pixels of [left, right) x [top, bottom) (what drawing in XOR mode with white does).
void InvertBox(wxImage& image, int left, int top, int right, int bottom);

}  // namespace controls
