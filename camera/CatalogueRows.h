// SPDX-License-Identifier: Apache-2.0
// The rows of the fault catalogue: what GetDorvelEventNoContent builds its
// table from, and what camdorvel lists. A header of the camera half, not
// installed and not exported: a program that includes it lists the rows of
// the sources it was built with.
#ifndef CAMDORVEL_CAMERA_CATALOGUE_ROWS_H
#define CAMDORVEL_CAMERA_CATALOGUE_ROWS_H

namespace camdorvel {

struct CatalogueRow {
    int eventNo;
    const char* text;
};

// Inserted in this order; the texts are fixed.
inline constexpr CatalogueRow kCatalogueRows[] = {
        {927009003, "camera sensor match id fail"},
        {927009004, "eeprom otp checksum fail"},
        {927009005, "camera sensor no frame"},
        {927009035, "camera open fail"},
        {927003020, "camera load sensor moudle so fail"},
        {927009012, "actuator init fail"},
        {927009014, "actuator set dest code fail"},
        {927003033, "front tof tx ntc temp error"},
        {927003034, "front tof tx pd current error"},
        {927003035, "front tof ldd apc1 error"},
        {927003036, "front tof ldd apc2 error"},
        {927003037, "front tof ldd vcc error"},
        {927003038, "front tof ldd diffuser error"},
        {927003039, "front tof ldd oc error"},
        {927003040, "front tof rx temp error"},
        {927009034, "ois shake"},
        {927008000, "preisp firmware reload"},
        {927008001, "preisp call api fail"},
        {927008002, "preisp firmware load fail"},
        {927008003, "preisp mipi error"},
        {927008005, "preisp high thermal"},
        {927011039, "color sensor i2c error"},
};

}  // namespace camdorvel

#endif  // CAMDORVEL_CAMERA_CATALOGUE_ROWS_H
