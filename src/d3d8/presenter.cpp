#include "d3d8/presenter.h"

#include "base/allocation.h"
#include "d3d8/frame_record.h"
#include "d3d8/runtime.h"

namespace vellomir::d3d8 {

HRESULT CreatePresenter(HWND window, bool opaqueAlpha, std::unique_ptr<Presenter>* presenter) {
  const Seams& seams = GetSeams();
  std::unique_ptr<Presenter> sink;
  const DisplayPort* port = PluggedDisplayPort();
  if (port && port->createFrameSink && !seams.forceHeadless) sink = port->createFrameSink(window);
  // Headless is decided here, once: without a port's sink the record is the only presenter.
  if (sink && !seams.recordFrames) {
    *presenter = std::move(sink);
    return D3D_OK;
  }
  std::unique_ptr<FrameRecord> record = AllocateObject<FrameRecord>(std::move(sink), opaqueAlpha);
  if (!record) return E_OUTOFMEMORY;
  *presenter = std::move(record);
  return D3D_OK;
}

}  // namespace vellomir::d3d8
