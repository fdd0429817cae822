// SPDX-License-Identifier: Apache-2.0
// Camera algorithm monitor events to the monitor event service.
#ifndef CAM_SELVANE_H
#define CAM_SELVANE_H

#define CAMSELVANE_EXPORT __attribute__((visibility("default")))

class CamSelvane {
  public:
    CamSelvane() = delete;

    // Sends one monitor event with "algo_name" and "monitor_item"; progress and
    // failures go to the Android log under the tag "CamSelvane".
    CAMSELVANE_EXPORT static void ReportEvent(int eventId, const char* algoName,
                                              const char* monitorItem);
};

#endif  // CAM_SELVANE_H
