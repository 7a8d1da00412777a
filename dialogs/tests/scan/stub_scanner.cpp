// A stand-in for the scanner software in tests: writes the channel images
// "<barcode>_1.tif" and, unless only one image is asked for,
// "<barcode>_2.tif" into the folder. Arguments: folder, barcode, count.
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string folder = argv[1];
  const std::string barcode = argv[2];
  const int count = argc > 3 ? std::stoi(argv[3]) : 2;
  for (int channel = 1; channel <= count && channel <= 2; ++channel)
    std::ofstream(folder + "/" + barcode + "_" + std::to_string(channel) + ".tif") << "II*";
  return 0;
}
