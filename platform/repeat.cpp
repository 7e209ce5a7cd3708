// Repeated frames. Most screens redraw the same picture every frame while
// they wait for the player: the same calls with the same arguments, over the
// picture the same calls left the frame before. Once a frame has drawn and
// the present found nothing changed, the same calls in the next frame can
// only give the same picture again; so they are held back instead of drawn.
// If the frame turns out the same as the last one to its end, nothing is
// drawn at all; the moment it differs, or anyone reads the back screen, the
// calls held back so far are drawn first, in order, and the frame goes on as
// usual. The game still makes every call; only the platform's work is saved.
#include <bit>
#include <vector>

#include "platform/backend.h"
#include "platform/core.h"

namespace platform {
namespace {

// More calls than this in one frame are not kept (no screen comes close).
constexpr size_t kMaxCalls = 4096;

std::vector<DrawCall> gLast;   // the calls of the last frame
std::vector<DrawCall> gThis;   // this frame's calls, once it differs from the last
size_t gMatched = 0;           // this frame's calls so far, all equal to gLast's first
bool gDiffers = false;         // this frame is no repeat of the last
bool gTooLong = false;         // this frame has too many calls to keep
bool gStable = false;          // the last frame's calls left the picture as they found it
bool gHolding = false;         // this frame's calls so far are held back, undrawn
bool gEnabled = true;
int gBlendAtStart = 255;       // the blend mode's alpha when this frame began
FlipOutcome gOutcome = FlipOutcome::kUnknown;

bool SameFloat(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

}  // namespace

bool DrawCall::operator==(const DrawCall& o) const {
  if (kind != o.kind || color != o.color || text != o.text) return false;
  for (int k = 0; k < 5; ++k) {
    if (n[k] != o.n[k]) return false;
  }
  for (int k = 0; k < 5; ++k) {
    if (!SameFloat(f[k], o.f[k])) return false;
  }
  return true;
}

void DrawHeldBack() {
  if (!gHolding) return;
  gHolding = false;
  for (size_t k = 0; k < gMatched; ++k) Perform(gLast[k]);
}

void Submit(DrawCall&& call) {
  if (!gEnabled) {
    Perform(call);
    return;
  }
  if (!gDiffers && gMatched < gLast.size() && gLast[gMatched] == call) {
    ++gMatched;
    if (!gHolding) Perform(call);
    return;
  }
  if (!gDiffers) {
    gDiffers = true;
    gThis.assign(gLast.begin(), gLast.begin() + static_cast<long>(gMatched));
  }
  DrawHeldBack();
  Perform(call);
  if (gThis.size() < kMaxCalls) {
    gThis.push_back(std::move(call));
  } else {
    gTooLong = true;
  }
}

bool EndFrame() {
  const bool repeat = gHolding && !gDiffers && gMatched == gLast.size();
  if (!repeat) DrawHeldBack();  // a frame shorter than the last draws what it held
  gOutcome = FlipOutcome::kUnknown;
  return repeat;
}

void StartFrame(bool repeated) {
  if (!repeated) {
    // Calls that matched the last frame's first ones all the way are this
    // frame's calls too.
    if (!gDiffers) gThis.assign(gLast.begin(), gLast.begin() + static_cast<long>(gMatched));
    gLast.swap(gThis);
    // Drawn and presented with nothing changed, from the same blend mode as
    // it ends with: the same calls again will change nothing either.
    gStable = !gTooLong && gOutcome == FlipOutcome::kUnchanged && gBlendAtStart == CurrentBlend();
  }
  gThis.clear();
  gMatched = 0;
  gDiffers = false;
  gTooLong = false;
  gHolding = gEnabled && gStable;
  gBlendAtStart = CurrentBlend();
}

void NoteFlipOutcome(FlipOutcome outcome) { gOutcome = outcome; }

void ForgetFrames() {
  DrawHeldBack();
  gLast.clear();
  gThis.clear();
  gMatched = 0;
  gDiffers = false;
  gTooLong = false;
  gStable = false;
  gHolding = false;
  gBlendAtStart = CurrentBlend();
}

void SetFrameRepeatEnabled(bool on) {
  ForgetFrames();
  gEnabled = on;
}

}  // namespace platform
