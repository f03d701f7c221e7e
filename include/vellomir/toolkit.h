// The texture toolkit in one include: owned images read from files and written as DDS, the
// blitter, surface and texture loading, and readable names for results and formats.
#pragma once

#include "base/result_text.h"
#include "blit/image_blitter.h"
#include "pixel/format_layout.h"
#include "pixel/format_name.h"
#include "pixel/format_table.h"
#include "texture/closest_format.h"
#include "texture/dds_writer.h"
#include "texture/image_file.h"
#include "texture/loaded_image.h"
#include "texture/mip_filter.h"
#include "texture/surface_loading.h"
#include "texture/texture_from_file.h"
