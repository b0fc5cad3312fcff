/*
 * Draws boxes and frames as plain filled rectangles and inverts pixels directly in image memory.
 * FrameBox builds on FillBox and InvertDotted on InvertBox, so the edge convention and the
 * clipping are each settled in one place.
 */
#include "program/controls/Drawing.h"

#include <wx/graphics.h>
#include <wx/image.h>

#include <algorithm>

namespace controls {

void PrepareSurface(wxMemoryDC& dc) {
    // A surface without a graphics context has no such setting to change.
    if (wxGraphicsContext* gc = dc.GetGraphicsContext()) {
        gc->SetAntialiasMode(wxANTIALIAS_NONE);
    }
}

void FillBox(wxDC& dc, int left, int top, int right, int bottom, const wxColour& colour) {
    if (right <= left || bottom <= top) {
        return;
    }
    // A visible pen would add its own outline to the rectangle. The pen and brush set here stay
    // selected in dc afterwards.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(colour));
    dc.DrawRectangle(left, top, right - left, bottom - top);
}

void FrameBox(wxDC& dc, int left, int top, int right, int bottom, const wxColour& pen,
              const wxColour* fill) {
    if (right <= left || bottom <= top) {
        return;
    }
    if (fill != nullptr) {
        FillBox(dc, left + 1, top + 1, right - 1, bottom - 1, *fill);
    }
    FillBox(dc, left, top, right, top + 1, pen);
    FillBox(dc, left, bottom - 1, right, bottom, pen);
    FillBox(dc, left, top, left + 1, bottom, pen);
    FillBox(dc, right - 1, top, right, bottom, pen);
}

void InvertBox(wxImage& image, int left, int top, int right, int bottom) {
    // Clipping keeps the pointer below inside the pixel data, so boxes may hang over the image's
    // edges. A second call with the same box restores the picture.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, image.GetWidth());
    bottom = std::min(bottom, image.GetHeight());
    unsigned char* data = image.GetData();
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            unsigned char* px = data + 3 * (static_cast<size_t>(y) * image.GetWidth() + x);
            px[0] = static_cast<unsigned char>(255 - px[0]);
            px[1] = static_cast<unsigned char>(255 - px[1]);
            px[2] = static_cast<unsigned char>(255 - px[2]);
        }
    }
}

void InvertDotted(wxImage& image) {
    const int w = image.GetWidth();
    const int h = image.GetHeight();
    auto dot = [&image](int x, int y) {
        if ((x + y) % 2 == 0) {
            InvertBox(image, x, y, x + 1, y + 1);
        }
    };
    for (int x = 0; x < w; ++x) {
        dot(x, 0);
        // In an image one row high this row is the top one again, and a second inversion would
        // undo its dots.
        if (h > 1) {
            dot(x, h - 1);
        }
    }
    // The corners belong to the rows above, so the sides leave them out.
    for (int y = 1; y < h - 1; ++y) {
        dot(0, y);
        if (w > 1) {
            dot(w - 1, y);
        }
    }
}

}  // namespace controls
