// The simulated box's built-in demo, written in Verilog. Run it with
//   boxsim --design examples/demo/demo.v
// and the box shows what it shows without --design, as long as both clocks run at 10 MHz (their
// start value): the demo's steps are counted in clock edges here, not in seconds.
//
// Ports meet the box by name: IO0..IO63 are its IO lines (a vector IO[h:l] stands for lines
// h..l), CLK0 and CLK1 its two clocks, TP[7:0] the eight test points of the logic analyser.
module demo (
    input  CLK0,
    input  CLK1,
    input  [43:40] IO,                          // keys K0..K3, wired as in the first experiment
    output IO0, IO1, IO2, IO3,                  // a 4-bit counter, four steps a second
    output IO7,                                 // the speaker: a tone in half-second bursts
    output IO8, IO9, IO10, IO11, IO12, IO13, IO14, IO15, // a running light on CLK1
    output IO16, IO17, IO18, IO19,              // the levels of keys K0..K3
    output IO30, IO31,                          // CLK0 and CLK1 at the visible rate
    output [7:0] TP
);
    // The visible rate: 10 MHz / 2,500,000 = 4 steps a second.
    localparam VISIBLE = 2500000;

    reg [21:0] div0 = 0, div1 = 0;
    reg [3:0] count = 0;
    reg [2:0] light = 0;
    always @(posedge CLK0)
        if (div0 == VISIBLE - 1) begin
            div0 <= 0;
            count <= count + 1;
        end else
            div0 <= div0 + 1;
    always @(posedge CLK1)
        if (div1 == VISIBLE - 1) begin
            div1 <= 0;
            light <= light + 1;
        end else
            div1 <= div1 + 1;

    assign {IO3, IO2, IO1, IO0} = count;
    assign {IO15, IO14, IO13, IO12, IO11, IO10, IO9, IO8} = 8'b1 << light;
    assign {IO19, IO18, IO17, IO16} = IO[43:40];
    assign IO30 = count[0];
    assign IO31 = light[0];

    // The speaker: 50 ms high, 50 ms low, for half a second in every second.
    reg [18:0] tone = 0;
    reg [4:0] halves = 0;
    always @(posedge CLK0)
        if (tone == 500000 - 1) begin
            tone <= 0;
            halves <= halves == 19 ? 0 : halves + 1;
        end else
            tone <= tone + 1;
    assign IO7 = halves < 10 && halves[0];

    // Test points: the clocks divided by 1000. TP0..TP3 a counter on CLK0, TP4 its carry, TP5 a
    // square wave on CLK1, TP6 key K0, TP7 one serial frame per 16 counter steps (start bit 0,
    // eight data bits from bit 0 counting the frames, stop bit 1, then idle high).
    reg [9:0] tp0 = 0, tp1 = 0;
    reg [11:0] steps = 0;
    reg wave = 0;
    always @(posedge CLK0)
        if (tp0 == 999) begin
            tp0 <= 0;
            steps <= steps + 1;
        end else
            tp0 <= tp0 + 1;
    always @(posedge CLK1)
        if (tp1 == 499) begin
            tp1 <= 0;
            wave <= !wave;
        end else
            tp1 <= tp1 + 1;

    wire [3:0] bit_no = steps[3:0];
    wire [7:0] frame = steps[11:4];
    wire serial = bit_no == 0 ? 1'b0 : bit_no <= 8 ? frame[bit_no - 1] : 1'b1;
    assign TP = {serial, IO[40], wave, bit_no == 15, bit_no};
endmodule
