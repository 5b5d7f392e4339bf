// A bench-only subscriber library: no socket, no thread. What it answers is
// chosen per program run, so that a block's connection task gives up at once,
// keeps retrying, or holds a subscription.
#ifndef VESK_BENCH_STUB_SUBSCRIBER_H
#define VESK_BENCH_STUB_SUBSCRIBER_H

namespace vesk_bench {

enum class SubscriberAnswer {
  no_subscriber,   // create returns null: the task gives up at once
  refuse,          // subscribe fails: the task retries once a second
  accept,          // every call succeeds: the block is connected
};

// Set while no block exists.
void set_subscriber_answer(SubscriberAnswer answer);

}  // namespace vesk_bench

#endif  // VESK_BENCH_STUB_SUBSCRIBER_H
