// BoxPainter: paints a box with cairo and pango: the rim and rounded body of
// the window chrome (BoxWindowGeometry's measures), the cards of the scene at
// their poses (pictures from thumbnails, texts, file names with the icon
// theme's icon), the hovered card's name and the in-window message.
// Thumbnails are made at the card's natural size at the screen's scale
// factor, one at a time between frames (loadNextPicture), so the first frame
// comes before every picture is decoded; a picture card without its thumbnail
// yet is drawn as a plain card. Each card is drawn once per size and kept
// until the card goes; a frame only places the cards' images. The cards are
// painted straight onto the window's surface: under X11 it lives in the display
// server, which composites them beside this process (a frame composed in memory
// first and handed over in one paint measured slower on two cores).
// GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include <map>
#include <optional>
#include <string>

#include "box_scene.hpp"
#include "cairo_handles.hpp"
#include "stowpad/geometry/box_size.hpp"
#include "stowpad/geometry/image_alpha_mask.hpp"

namespace stowpad::box {

class BoxPainter {
 public:
  // Paints the whole window of `size` points: chrome, the scene's cards moved
  // by `wobble`, the hovered name and `message` (when not empty).
  void paint(cairo_t* context, Size size, const BoxScene& scene, Vector wobble, const std::string& message);

  // The alpha mask of a picture card's thumbnail when the picture is a
  // cut-out (irregular); nothing for other cards.
  const ImageAlphaMask* cutOut(const BoxMaterial& material);
  // Forgets pictures of cards no longer shown.
  void keepOnly(const std::vector<BoxMaterial>& materials);
  // Makes the thumbnail of one shown picture card that has none yet (top of
  // the pile first). Returns true when a thumbnail was made, so the window
  // must be drawn again and there may be more to make.
  bool loadNextPicture(const BoxScene& scene);

 private:
  struct Picture {
    widget::Bitmap bitmap;
    bool transparent = false;  // some pixel is not fully opaque
    std::optional<ImageAlphaMask> mask;
    bool masked = false;
  };
  // The picture of a picture card, made now when it has not been.
  Picture* picture(const BoxMaterial& material);
  // The picture of a picture card if it was made already.
  Picture* madePicture(const BoxMaterial& material);
  const ImageAlphaMask* mask(Picture& entry);
  // Places every card's image at its pose; returns the hovered card's pose.
  std::optional<CardPose> paintCards(cairo_t* context, Rect content, const BoxScene& scene);
  void paintCard(cairo_t* context, const BoxMaterial& material, double scale);
  void paintFileIcon(cairo_t* context, const BoxMaterial& material, double x, double y, double size);

  // A card drawn once at a scale and device scale, reused while it looks the same.
  struct CardImage {
    widget::Bitmap bitmap;
    double scale = 0;
    double deviceScale = 0;
    bool favorite = false;
    bool withPicture = false;  // drawn with its thumbnail, or none will come
  };
  cairo_surface_t* cardImage(const BoxMaterial& material, double scale, double deviceScale);

  std::map<Uuid, Picture> pictures_;
  std::map<Uuid, CardImage> cards_;
  std::map<std::string, widget::Bitmap> icons_;
  // The screen's scale factor of the last frame drawn.
  double deviceScale_ = 1;
};

// The content area of a window of `size`: inside the rim.
Rect contentRect(Size size);
// The window's pixel size for a preset.
Size windowSize(BoxSize preset);

}  // namespace stowpad::box
