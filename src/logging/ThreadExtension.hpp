#pragma once
// Thread names for log lines.
#include <string>

namespace Valdrome::Utilities::ThreadExtension {

// "Worker " and the thread's number on a pool worker, else the thread's name, else its number.
std::string GetName();
// Called once by each worker thread of the pool when it starts.
void MarkAsWorker();
// The small positive number that the process gives the calling thread; fixed for its life.
int ThreadNumber();

}  // namespace Valdrome::Utilities::ThreadExtension
