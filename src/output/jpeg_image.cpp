#include "output/jpeg_image.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace shotscene_internal {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the encode, which then gives up.
struct EncodeErrors {
  jpeg_error_mgr manager;
  std::jmp_buf back;
};

[[noreturn]] void giveUp(j_common_ptr info) {
  std::longjmp(reinterpret_cast<EncodeErrors*>(info->err)->back, 1);
}

void quiet(j_common_ptr, int) {}

// Only plain values live across the jump: the encoder's own memory is
// released by jpeg_destroy_compress, the output buffer by free.
bool encodeRows(const cv::Mat& bgr, int quality, unsigned char** bytes, unsigned long* size) {
  jpeg_compress_struct info;
  EncodeErrors errors;
  info.err = jpeg_std_error(&errors.manager);
  errors.manager.error_exit = giveUp;
  errors.manager.emit_message = quiet;
  if (setjmp(errors.back) != 0) {
    jpeg_destroy_compress(&info);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, bytes, size);
  info.image_width = static_cast<JDIMENSION>(bgr.cols);
  info.image_height = static_cast<JDIMENSION>(bgr.rows);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  for (int y = 0; y < bgr.rows; ++y) {
    JSAMPROW row = const_cast<JSAMPROW>(bgr.ptr<JSAMPLE>(y));
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  return true;
}

}  // namespace

bool encodeJpeg(const cv::Mat& bgr, int quality, std::string& jpeg) {
  jpeg.clear();
  if (bgr.empty() || bgr.type() != CV_8UC3) return false;
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  const bool encoded = encodeRows(bgr, quality, &bytes, &size);
  if (encoded && bytes != nullptr) jpeg.assign(reinterpret_cast<const char*>(bytes), size);
  std::free(bytes);
  return encoded && !jpeg.empty();
}

}  // namespace shotscene_internal
