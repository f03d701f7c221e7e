// The texture toolkit in one include: images read from files, converted and written as DDS,
// Blit, loading into device textures, and readable names for results and formats.
//
// Threads: every call runs on its caller's thread. Calls on different images, or on different
// devices, may run on several threads at once; a device and everything made on it are used by
// one thread at a time. The process-wide limits (memory_limits.h, reader_limits.h) are set
// before work starts.
#pragma once

#include <vellomir/base/memory_limits.h>
#include <vellomir/base/result_text.h>
#include <vellomir/blit/blit.h>
#include <vellomir/pixel/format_layout.h>
#include <vellomir/pixel/format_name.h>
#include <vellomir/pixel/format_table.h>
#include <vellomir/texture/closest_format.h>
#include <vellomir/texture/dds_writer.h>
#include <vellomir/texture/image_file.h>
#include <vellomir/texture/load_plan.h>
#include <vellomir/texture/loaded_image.h>
#include <vellomir/texture/mip_chain.h>
#include <vellomir/texture/mip_filter.h>
#include <vellomir/texture/reader_limits.h>
#include <vellomir/texture/surface_loading.h>
#include <vellomir/texture/texture_from_file.h>
