/*
 * Reads vertices from the caller's memory as an FVF code describes them. ParseVertexLayout works
 * out the byte offsets once, and CombineTransforms builds the single matrix; FetchVertex needs
 * both and turns one vertex into a clip-space vertex.
 */
#include "d3d8/vertex_input.h"

#include <cstring>

namespace vellomir::d3d8 {

bool ParseVertexLayout(DWORD fvf, DWORD texCoordIndex, UINT stride, VertexLayout* layout) {
  const DWORD position = fvf & D3DFVF_POSITION_MASK;
  if (position != D3DFVF_XYZ && position != D3DFVF_XYZRHW) return false;
  VertexLayout l;
  l.pretransformed = position == D3DFVF_XYZRHW;
  // The position is x, y, z, rhw (16 bytes) or x, y, z (12 bytes); a normal (12) and specular
  // colour (4) are skipped over.
  UINT offset = l.pretransformed ? 16 : 12;
  if (fvf & D3DFVF_NORMAL) offset += 12;
  l.diffuseOffset = offset;
  l.hasDiffuse = (fvf & D3DFVF_DIFFUSE) != 0;
  if (l.hasDiffuse) offset += 4;
  if (fvf & D3DFVF_SPECULAR) offset += 4;
  const UINT texCount = (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
  // A texIndex at or past texCount leaves hasTexCoord false; texOffset is still computed but never
  // read.
  const UINT texIndex = texCoordIndex & 0xFFFF;
  l.hasTexCoord = texIndex < texCount;
  l.texOffset = offset + texIndex * 8;
  offset += texCount * 8;
  // offset is now one whole vertex, e.g. XYZ, DIFFUSE and one set: 12 + 4 + 8 = 24 bytes.
  if (stride < offset) return false;
  l.stride = stride;
  *layout = l;
  return true;
}

void CombineTransforms(const D3DMATRIX& w, const D3DMATRIX& v, const D3DMATRIX& p, float (*m)[4]) {
  float wv[4][4] = {};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float acc = 0;
      for (int k = 0; k < 4; ++k) acc += w.m[i][k] * v.m[k][j];
      wv[i][j] = acc;
    }
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float acc = 0;
      for (int k = 0; k < 4; ++k) acc += wv[i][k] * p.m[k][j];
      m[i][j] = acc;
    }
}

ClipVertex FetchVertex(const VertexLayout& layout, const uint8_t* vertices, UINT index,
                       const float (*m)[4]) {
  const uint8_t* p = vertices + static_cast<size_t>(index) * layout.stride;
  ClipVertex out;
  float pos[4];
  std::memcpy(pos, p, layout.pretransformed ? 16 : 12);
  if (layout.pretransformed) {
    out.x = pos[0];
    out.y = pos[1];
    out.z = pos[2];
    out.w = pos[3];
  } else {
    float h[4];
    for (int j = 0; j < 4; ++j)
      h[j] = pos[0] * m[0][j] + pos[1] * m[1][j] + pos[2] * m[2][j] + m[3][j];
    out.x = h[0];
    out.y = h[1];
    out.z = h[2];
    out.w = h[3];
  }
  DWORD c = 0xFFFFFFFFu;
  if (layout.hasDiffuse) std::memcpy(&c, p + layout.diffuseOffset, 4);
  // The colour is ARGB with the bytes kept as 0..255; the default 0xFFFFFFFF gives opaque white.
  out.r = static_cast<float>((c >> 16) & 0xFF);
  out.g = static_cast<float>((c >> 8) & 0xFF);
  out.b = static_cast<float>(c & 0xFF);
  out.a = static_cast<float>(c >> 24);
  out.u = out.v = 0.0f;
  if (layout.hasTexCoord) {
    std::memcpy(&out.u, p + layout.texOffset, 4);
    std::memcpy(&out.v, p + layout.texOffset + 4, 4);
  }
  return out;
}

}  // namespace vellomir::d3d8
