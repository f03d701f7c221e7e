// Small in-memory image files for the reader tests; they live in the shared test support.
#pragma once

#include "support/image_files.h"
