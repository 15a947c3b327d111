// In-page checks shared by the view tests: accessibility with axe-core and
// reading back a rendered QR code with jsQR.
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const AXE = require.resolve('axe-core/axe.min.js');
const JSQR = require.resolve('jsqr/dist/jsQR.js');

// Serious and critical findings inside `selector` (the whole document
// without one), as "rule: target" lines. Colours fade between the themes and
// on hover, and axe judges the colours of the moment, so it waits until every
// animation that ends has ended; spinners run forever and are left alone.
export async function axeFindings(page, selector) {
  if (!(await page.evaluate(() => 'axe' in window))) await page.addScriptTag({ path: AXE });
  await page.waitForFunction(
    () => document.getAnimations().every((a) => a.playState !== 'running' || a.effect?.getComputedTiming().endTime === Infinity),
    null,
    { timeout: 30_000 },
  );
  return page.evaluate(async (context) => {
    const { violations } = await window.axe.run(context ?? document, { resultTypes: ['violations'] });
    return violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .flatMap((v) => v.nodes.map((node) => `${v.id}: ${node.target.join(' ')}`));
  }, selector ?? null);
}

// Draws the SVG as the browser renders it onto a canvas with a quiet zone
// and decodes it; returns the text or null.
export async function decodeQr(page, selector) {
  if (!(await page.evaluate(() => 'jsQR' in window))) await page.addScriptTag({ path: JSQR });
  return page.evaluate(async (svgSelector) => {
    const svg = document.querySelector(svgSelector);
    const image = new Image();
    image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(new XMLSerializer().serializeToString(svg))}`;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 380;
    const context = canvas.getContext('2d');
    context.fillStyle = '#fff';
    context.fillRect(0, 0, 380, 380);
    context.drawImage(image, 40, 40, 300, 300);
    const pixels = context.getImageData(0, 0, 380, 380);
    return window.jsQR(pixels.data, 380, 380)?.data ?? null;
  }, selector);
}
