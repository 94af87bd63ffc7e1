/*
 * Checks and converts arrays of 16-bit words laid out line after line, either image-wide or
 * sensor-wide. CheckCalibrationColumns guards the column range. WidenToSensor fills the sensor
 * columns outside the image by repeating edge words. CutImageColumns takes the image columns back
 * out, so cutting a widened array returns the original.
 */
#include "calibration/CalibrationColumns.h"

#include "core/Exception.h"

#include <algorithm>

namespace CVynUSB3 {

void CheckCalibrationColumns(const CalibrationColumns& columns, const wchar_t* argumentName)
{
    const size_t least = columns.monochrome ? 1 : 2;
    // The test is width > sensorWidth - start, not start + width > sensorWidth, so nothing
    // overflows; start is compared first so the subtraction cannot wrap. Example: sensorWidth 10,
    // start 4, width 7 fails because 7 > 6.
    if (columns.width < least || columns.start > columns.sensorWidth ||
        columns.width > columns.sensorWidth - columns.start)
        throw ArgumentException(argumentName, L"The image columns do not lie on the sensor.");
}

std::vector<uint16_t> WidenToSensor(const uint16_t* image, const CalibrationColumns& columns)
{
    const size_t width = columns.width;
    const size_t start = columns.start;
    const size_t end = start + width; // first column after the image
    std::vector<uint16_t> sensor(columns.SensorCount());
    for (size_t line = 0; line < columns.lines; ++line) {
        const uint16_t* in = image + line * width;
        uint16_t* out = sensor.data() + line * columns.sensorWidth;
        std::copy(in, in + width, out + start);
        for (size_t column = 0; column < start; ++column) {
            // Colour: S - 2, S - 4, ... take the first word, S - 1, S - 3, ... the second.
            const size_t back = start - column;
            // Example, colour, start 3: column 2 (back 1) takes in[1], column 1 takes in[0],
            // column 0 takes in[1], so each column keeps the parity of the image column it copies.
            out[column] = columns.monochrome ? in[0] : in[back % 2 == 0 ? 0 : 1];
        }
        for (size_t column = end; column < columns.sensorWidth; ++column) {
            // Colour: S + W, S + W + 2, ... take the next-to-last word.
            const size_t past = column - end;
            // Example, colour: column end (past 0) takes in[width - 2] and end + 1 takes in[width
            // - 1], two columns from the words whose parity they share.
            out[column] = columns.monochrome ? in[width - 1] : in[past % 2 == 0 ? width - 2 : width - 1];
        }
    }
    return sensor;
}

std::vector<uint16_t> CutImageColumns(const uint16_t* sensor, const CalibrationColumns& columns)
{
    std::vector<uint16_t> image(columns.ImageCount());
    for (size_t line = 0; line < columns.lines; ++line) {
        const uint16_t* in = sensor + line * columns.sensorWidth + columns.start;
        std::copy(in, in + columns.width, image.data() + line * columns.width);
    }
    return image;
}

} // namespace CVynUSB3
