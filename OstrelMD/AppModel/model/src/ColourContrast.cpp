#include <AppModel/ColourContrast.h>

#include <algorithm>
#include <cmath>

namespace ostrel {

namespace {

double channel(Colour colour, int shift)
{
    return static_cast<double>((colour >> shift) & 0xFF) / 255.0;
}

double linearised(double value)
{
    return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// One channel of `colour` mixed toward `target` by `amount`, rounded half away from zero.
Colour mixedChannel(Colour colour, Colour target, double amount, int shift)
{
    double mixed = (channel(target, shift) * amount + channel(colour, shift) * (1 - amount)) * 255;
    return static_cast<Colour>(std::clamp(std::round(mixed), 0.0, 255.0)) << shift;
}

}

double relativeLuminance(Colour colour)
{
    return 0.2126 * linearised(channel(colour, 16)) + 0.7152 * linearised(channel(colour, 8))
        + 0.0722 * linearised(channel(colour, 0));
}

double contrastRatio(Colour first, Colour second)
{
    double a = relativeLuminance(first);
    double b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Colour contrastAdjusted(Colour colour, Colour background, bool towardWhite)
{
    if (contrastRatio(colour, background) >= minimumLinkContrast)
        return colour;
    const Colour target = towardWhite ? 0xFFFFFF : 0x000000;
    // Each step mixes afresh from the input; the amount grows by repeated addition, so after ten
    // steps it is a hair below one half and after twenty a hair above one.
    double amount = 0;
    Colour mixed = colour;
    do {
        amount += 0.05;
        mixed = mixedChannel(colour, target, amount, 16) | mixedChannel(colour, target, amount, 8)
            | mixedChannel(colour, target, amount, 0);
    } while (contrastRatio(mixed, background) < minimumLinkContrast && amount < 1);
    return mixed;
}

}
