#include "platform/wave_queue.h"

#include <gtest/gtest.h>

#include <vector>

namespace halvek {
namespace {

// Four queued headers and a proc that logs each one handed back and, like
// the game's refill, may write it again into the same queue.
struct TQueueFixture {
  TWaveHeader Headers[4];
  TWaveQueue Queue;
  bool Rewrite = false;
  std::vector<int> Back;
  bool SawQueued = false;  // a header came back still marked or linked

  TQueueFixture() {
    for (auto& h : Headers) {
      h.Flags = WHDR_PREPARED;
      Queue.Push(&h);
    }
  }

  static void Proc(TWaveOutDevice*, unsigned msg, void* instance, TWaveHeader* header,
                   std::uintptr_t) {
    auto* self = static_cast<TQueueFixture*>(instance);
    if (msg != WOM_DONE) return;
    self->Back.push_back(static_cast<int>(header - self->Headers));
    if ((header->Flags & WHDR_INQUEUE) != 0 || header->DeviceSlot != nullptr)
      self->SawQueued = true;
    if (self->Rewrite) self->Queue.Push(header);
  }

  void HandBack(TWaveHeader* chain) { TWaveQueue::HandBack(chain, nullptr, &Proc, this); }

  bool AllMarked(const std::vector<int>& which) const {
    for (int i : which)
      if (Headers[i].Flags != (WHDR_PREPARED | WHDR_INQUEUE)) return false;
    return true;
  }

  // Bounded: a broken chain may loop.
  std::vector<int> Drain() {
    std::vector<int> order;
    while (order.size() < 8) {
      TWaveHeader* h = Queue.PopFront();
      if (h == nullptr) break;
      order.push_back(static_cast<int>(h - Headers));
    }
    return order;
  }
};

TEST(WaveQueue, HandsBackInOrderEvenWhenEachIsWrittenAgain) {
  struct TCase {
    const char* Name;
    bool Whole;  // the whole queue, or only its front
    bool Rewrite;
    std::vector<int> Back;
    std::vector<int> LeftQueued;
  };
  const TCase cases[] = {
      {"whole queue", true, false, {0, 1, 2, 3}, {}},
      {"whole queue, each written again", true, true, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {"front only, written again", false, true, {0}, {1, 2, 3, 0}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TQueueFixture f;
    EXPECT_TRUE(f.AllMarked({0, 1, 2, 3})) << "queued by Push alone";
    f.Rewrite = c.Rewrite;
    f.HandBack(c.Whole ? f.Queue.TakeAll() : f.Queue.PopFront());
    EXPECT_EQ(f.Back, c.Back);
    EXPECT_FALSE(f.SawQueued);
    EXPECT_TRUE(f.AllMarked(c.LeftQueued));
    EXPECT_EQ(f.Drain(), c.LeftQueued);
  }
}

TEST(WaveQueue, PushAfterTheLastPopStartsAfresh) {
  TQueueFixture f;
  f.Drain();
  EXPECT_EQ(f.Queue.Front(), nullptr);
  f.Queue.Push(&f.Headers[2]);
  EXPECT_EQ(f.Queue.Front(), &f.Headers[2]);
  EXPECT_EQ(f.Drain(), std::vector<int>{2});
}

}  // namespace
}  // namespace halvek
