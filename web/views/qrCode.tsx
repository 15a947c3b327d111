import { encode } from 'uqr';

// One path of unit squares: a few hundred bytes of markup instead of one
// element per module.
export function qrPath(value: string): { size: number; d: string } {
  // Level M at the smallest version that fits, raised while the data still
  // fits that version; no quiet zone: the white tile around it is one.
  const { size, data } = encode(value, { ecc: 'M', boostEcc: true, border: 0 });
  let d = '';
  data.forEach((row, y) => row.forEach((dark, x) => dark && (d += `M${x} ${y}h1v1h-1z`)));
  return { size, d };
}

// Black modules with nothing behind them: the white tile the code sits on
// is its background and quiet zone. The link beside it carries the same
// text for assistive technology.
export function QrCode({ value }: { value: string }) {
  const { size, d } = qrPath(value);
  return (
    <svg width="300" height="300" viewBox={`0 0 ${size} ${size}`} shape-rendering="crispEdges" aria-hidden="true" data-testid="pairing-qr">
      <path d={d} class="fill-black" />
    </svg>
  );
}
