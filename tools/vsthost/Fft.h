// In-place radix-2 FFT of the host tools' spectra and pictures.
#pragma once

#include <complex>
#include <vector>

// The size of a must be a power of two.
void Fft(std::vector<std::complex<double>>& a);
