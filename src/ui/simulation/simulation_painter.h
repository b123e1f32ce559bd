// The simulation page's picture of one frame: the frame outline, its lamps and lit beams (ADC
// data only), the located touches' and the frame's own outlines, the frame counter and the
// points the frame reported. Drawn into an image on the page's paint worker.
#pragma once

#include <QImage>
#include <QString>

#include "simulation/beam_model.h"
#include "simulation/scan_pipeline.h"
#include "simulation/simulation_view.h"

namespace ostrel::ui {

struct SimulationScene {
  const SimulationPicture* picture = nullptr;
  const BeamModel* model = nullptr;  // null or empty before a run
  SimulationView view;
  bool drawModel = true;    // ADC data
  int signalThreshold = 0;  // a beam above 0.6 times this is lit
  QString notice;           // what keeps the page from showing all it could; empty: none
};

void PaintSimulation(QImage& image, const SimulationScene& scene);

}  // namespace ostrel::ui
