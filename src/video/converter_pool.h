#pragma once
// Picture converters shared by the workers of one pass, at most so many in
// use at once. Each converter holds one whole converted picture: for huge
// pictures the pool, not the number of workers, bounds the memory the
// converted pictures take, while for ordinary sizes every worker gets one.
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "video/frame_source.h"

namespace shotscene_internal {

class ConverterPool {
 public:
  explicit ConverterPool(std::size_t capacity);

  // One converter for as long as the lease lives; waits while all are lent.
  class Lease {
   public:
    Lease(ConverterPool& pool, PictureConverterPtr converter) : pool_(&pool), converter_(std::move(converter)) {}
    Lease(Lease&& other) noexcept = default;
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    PictureConverter& converter() { return *converter_; }

   private:
    ConverterPool* pool_;
    PictureConverterPtr converter_;
  };
  Lease take();

 private:
  void giveBack(PictureConverterPtr converter);

  std::mutex lock_;
  std::condition_variable returned_;
  std::vector<PictureConverterPtr> idle_;
  std::size_t lent_ = 0;
  std::size_t capacity_;
};

// How many converted pictures of the video's size a pass holds at once: as
// many as it has workers, unless that many would pass a fixed budget of
// bytes; never fewer than one.
std::size_t convertedPicturesInFlight(double width, double height, std::size_t workers);

}  // namespace shotscene_internal
