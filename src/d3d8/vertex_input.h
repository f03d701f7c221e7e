// Vertex input: where position, diffuse colour and the stage-0 texture coordinates lie in a
// vertex of the caller's memory, and how a vertex becomes a clip-space vertex.
#pragma once

#include <cstdint>

#include "d3d8/clipping.h"
#include "platform/api/d3d8.h"

namespace vellomir::d3d8 {

struct VertexLayout {
  UINT stride = 0;              // bytes from one vertex to the next
  bool pretransformed = false;  // x, y, z, rhw in screen space instead of x, y, z
  bool hasDiffuse = false;
  UINT diffuseOffset = 0;
  bool hasTexCoord = false;  // the stage's texture coordinate set is present
  UINT texOffset = 0;
};

// The layout of an FVF code with the stage's texture coordinate set. False when the position
// is not one this device draws or the stride is shorter than one vertex.
bool ParseVertexLayout(DWORD fvf, DWORD texCoordIndex, UINT stride, VertexLayout* layout);

// world x view x projection, for row vectors.
void CombineTransforms(const D3DMATRIX& world, const D3DMATRIX& view, const D3DMATRIX& projection,
                       float (*out)[4]);

// Vertex `index` of the caller's array. Untransformed positions go through `transform`;
// pre-transformed ones are kept as screen x, y, z and rhw (in the w slot). A vertex without
// diffuse colour is white; one without texture coordinates has (0, 0).
ClipVertex FetchVertex(const VertexLayout& layout, const uint8_t* vertices, UINT index,
                       const float (*transform)[4]);

}  // namespace vellomir::d3d8
