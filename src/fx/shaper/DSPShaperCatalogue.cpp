/*
 * Maps a shape index to a display name and a builder. BuildShape looks the builder up and
 * constructs into storage the caller supplies; CreateShape puts a heap box under it and passes
 * both to the owning pointer. The hidden test index lies beyond the list, so it is handled before
 * the range checks.
 */
#include "fx/shaper/DSPShaperCatalogue.h"

#include "fx/shaper/DSPShaperFamily.h"

namespace Shapes {

namespace {

// In list order; presets store the index, so entries never move.
constexpr Entry List[Count] = {
    {"Shape Off", ShapeFactory::NullShaper},
    {"Pulsewidth", ShapeFactory::PulseWidthShaper1},
    {"EdgeCrush", ShapeFactory::EdgeCrushShaper1},
    {"Square", ShapeFactory::SquareShaper1},
    {"Square2", ShapeFactory::SquareShaper2},
    {"Square3", ShapeFactory::SquareShaper3},
    {"Square4", ShapeFactory::SquareShaper4},
    {"Quantize", ShapeFactory::QuantizeShaper1},
    {"Minimum", ShapeFactory::MinimumShaper1},
    {"Maximum", ShapeFactory::MaximumShaper1},
    {"EdgeCrush2", ShapeFactory::EdgeCrushShaper2},
    {"Random", ShapeFactory::RandomShaper1},
    {"Random2", ShapeFactory::RandomShaper2},
    {"Random3", nullptr},
    {"PeakInv", ShapeFactory::PeakInvertShaper1},
    {"Sqrt1", ShapeFactory::SqrtShaper1},
    {"Square5", ShapeFactory::SquareShaper5},
    {"Exp1", ShapeFactory::ExpShaper1},
    {"Ln1", ShapeFactory::LnShaper1},
    {"Ln2", ShapeFactory::LnShaper2},
    {"Ln3", ShapeFactory::LnShaper3},
    {"Ln4", ShapeFactory::LnShaper4},
    {"Tan1", ShapeFactory::TanShaper1},
    {"Cotan1", ShapeFactory::CoTanShaper1},
    {"Power1", ShapeFactory::PowerShaper1},
    {"Sin1", ShapeFactory::SinShaper1},
    {"PeakInv", ShapeFactory::PeakInvertShaper2},
    {"Exp2", ShapeFactory::ExpShaper2},
    {"Sqrt2", ShapeFactory::SqrtShaper2},
    {"", nullptr},
    {"Fuzz", ShapeFactory::FuzzShaper1},
    {"Fuzz2", ShapeFactory::FuzzShaper2},
    {"Fuzz3", ShapeFactory::FuzzShaper3},
    {"Fuzz4", ShapeFactory::FuzzShaper4},
    {"Fuzz5", ShapeFactory::FuzzShaper5},
};

}  // namespace

const char* ShapeName(int index) {
  if (index < 0 || index >= Count) return "";
  return List[index].Name;
}

const char* PlayedShapeName(int index) {
  // This has to come first: ShapeName returns an empty name for 50, which would read as "No
  // Change".
  if (index == TestShapeIndex) return "Silent";
  const char* name = ShapeName(index);
  return name && *name ? name : "No Change";
}

// Indices 13 and 29 are within the list but fail on their null builder.
bool HasShape(int index) { return index == TestShapeIndex || (index >= 0 && index < Count && List[index].Build); }

TDSPShaper* BuildShape(int index, void* storage) {
  if (index == TestShapeIndex) return ShapeFactory::TestShaper1(storage);
  if (index < 0 || index >= Count || !List[index].Build) return nullptr;
  return List[index].Build(storage);
}

void TShapeDeleter::operator()(TDSPShaper* shape) const {
  // The shape lives inside the box's bytes, so it is ended by an explicit destructor call while
  // that memory still exists, and only then is the box freed.
  shape->~TDSPShaper();
  delete Box;
}

TOwnedShape CreateShape(int index) {
  auto* box = new TShapeDeleter::TBox;
  TDSPShaper* shape = BuildShape(index, box->Bytes);
  // A unique_ptr holding null never runs its deleter, so a box that received no shape has to be
  // freed here.
  if (!shape) {
    delete box;
    return nullptr;
  }
  return TOwnedShape(shape, TShapeDeleter{box});
}

}  // namespace Shapes
