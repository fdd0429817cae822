// SPDX-License-Identifier: Apache-2.0
// The system fault-event service (libdorvel), as camera code sees it.
#ifndef DORVEL_H
#define DORVEL_H

#include <string>

#define DORVEL_API __attribute__((visibility("default")))

// One fault-event record: an event id and string parameters in the order put.
class DORVEL_API Ravlet {
  public:
    explicit Ravlet(int eventId);
    ~Ravlet();
    Ravlet(const Ravlet&) = delete;
    Ravlet& operator=(const Ravlet&) = delete;

    // Takes the pair into the record. Returns 0 when it was taken.
    int PutString(const std::string& key, const std::string& value);

  private:
    friend class Dorvel;
    struct Record;
    Record* record_;
};

class DORVEL_API Dorvel {
  public:
    Dorvel() = delete;

    // Hands a filled record to the service. Returns 0 when it was accepted.
    static int Report(Ravlet& ravlet);
};

#endif  // DORVEL_H
