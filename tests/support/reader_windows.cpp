/*
 * Keeps the window samples of a stretch of video and extends them by reading forward as positions
 * are asked for. startReaderSamples does the only seek; after that the next read must deliver the
 * frame following the last sample, so nothing else may move the reader while the stretch is
 * growing. The two window tests at the end each start a fresh stretch.
 */
#include "support/reader_windows.h"

#include "shots/slice_lines.h"
#include "shots/transition_window.h"

namespace shotscene_internal {

ReaderSamples startReaderSamples(cv::VideoCapture& reader, int firstPosition) {
  ReaderSamples stretch;
  stretch.reader = &reader;
  stretch.firstPosition = firstPosition;
  stretch.geometry = windowGeometry(static_cast<int>(reader.get(cv::CAP_PROP_FRAME_WIDTH)),
                                    static_cast<int>(reader.get(cv::CAP_PROP_FRAME_HEIGHT)));
  reader.set(cv::CAP_PROP_POS_FRAMES, static_cast<double>(firstPosition));
  return stretch;
}

WindowFrameAt readerFrameAt(ReaderSamples& stretch) {
  return [&stretch](int position) -> const WindowSamples& { return readerSamplesAt(stretch, position); };
}

const WindowSamples& readerSamplesAt(ReaderSamples& stretch, int position) {
  // With firstPosition 100, position 103 is index 3; if one sample is held, three more frames are
  // read. An earlier position would wrap to a huge index.
  const std::size_t index = static_cast<std::size_t>(position - stretch.firstPosition);
  cv::Mat frame;
  while (stretch.samples.size() <= index) {
    stretch.reader->read(frame);
    // Growing the vector can move its elements, so a reference returned earlier holds only until a
    // call that decodes more.
    stretch.samples.push_back(sampleWindowFrame(stretch.geometry, windowGrey(stretch.geometry, frame)));
  }
  return stretch.samples[index];
}

float monotonicPixelFraction(cv::VideoCapture& reader, int firstPosition, int endPosition) {
  ReaderSamples stretch = startReaderSamples(reader, firstPosition);
  return monotonicPixelFraction(stretch.geometry, readerFrameAt(stretch), firstPosition, endPosition);
}

bool hasSlantedSliceLine(cv::VideoCapture& reader, int firstPosition, int endPosition) {
  ReaderSamples stretch = startReaderSamples(reader, firstPosition);
  return hasSlantedSliceLine(stretch.geometry, readerFrameAt(stretch), firstPosition, endPosition);
}

}  // namespace shotscene_internal
