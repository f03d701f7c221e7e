// Where Present sends the back buffer. A device holds exactly one presenter, chosen when its
// back buffer is made: the plugged display port's frame sink for the device window, or the
// frame record that tests read (headless, or asked for through the seam), which passes each
// frame on to the port's sink when there is one.
#pragma once

#include <memory>

#include "platform/api/display_port.h"
#include "platform/api/win32.h"

namespace vellomir::d3d8 {

using Presenter = FrameSink;

// The presenter for a device window. `opaqueAlpha`: the back buffer's alpha bits carry no
// meaning (X8 and 5-6-5 formats), so the record reports them as 0xFF. E_OUTOFMEMORY when the
// record cannot be made.
HRESULT CreatePresenter(HWND window, bool opaqueAlpha, std::unique_ptr<Presenter>* presenter);

}  // namespace vellomir::d3d8
